// The commands of tunelog-convert, each run with its options parsed and
// the number of its other arguments checked (convert/options.h has the
// table that names them); each returns the exit status.
#pragma once

#include "convert/options.h"

namespace convert {

int export_command(const Streams& s, const Options& o);
int import_command(const Streams& s, const Options& o);
int check_command(const Streams& s, const Options& o);
int report_command(const Streams& s, const Options& o);
int download_command(const Streams& s, const Options& o);
int upload_command(const Streams& s, const Options& o);

}  // namespace convert
