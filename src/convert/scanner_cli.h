// tunelog-convert's upload and download: the channel list to and from the
// scanner itself, over its serial line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "scanner/session.h"

namespace convert {

// "upload" or "download" with the arguments after it; the exit status (0
// done, 1 a port, file or scanner problem, 2 a usage error or bad input).
// An ending signal after the port is open ends the process by that signal,
// once the scanner has left program mode and the line is as it was.
int scanner_command(const std::string& command, const std::vector<std::string>& args, std::FILE* out,
                    std::FILE* err, const scanner::ScannerSetup& setup = {});

}  // namespace convert
