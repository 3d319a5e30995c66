// tunelog-convert: the channel file to and from other programs' files, and
// the report for ordinary printers.
#include <cstdio>

#include "convert/cli.h"

int main(int argc, char** argv) { return convert::run(argc, argv, stdin, stdout, stderr); }
