// The tunelog-convert command, apart from the process: arguments in, exit
// status out, its streams given.
#pragma once

#include <cstdio>

#include "scanner/session.h"

namespace convert {

// The exit status by the one rule the man page states (EXIT STATUS):
// 0 done, 1 no room in the list for what was found or a file, port or
// scanner problem (check: findings listed), 2 a usage error or input with
// nothing usable.  upload and download look for the scanner as setup says.
int run(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err,
        const scanner::ScannerSetup& setup = {});

}  // namespace convert
