// The tunelog-convert command, apart from the process: arguments in, exit
// status out, its streams given.
#pragma once

#include <cstdio>

#include "scanner/setup.h"

namespace convert {

// Exit statuses: 0 done (check: nothing found), 1 a file could not be read
// or written (check: findings listed), 2 a usage error or bad input.
// upload and download look for the scanner as setup says.
int run(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err,
        const scanner::ScannerSetup& setup = {});

}  // namespace convert
