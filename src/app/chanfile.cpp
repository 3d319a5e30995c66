/*
 * Writes the channel table to one fixed file name, relative to the current directory, and loads it
 * back, with a message when either fails.
 */
#include "app/chanfile.h"

#include "bank/bank.h"
#include "dialogs/dialogs.h"
#include "model/chanfile.h"
#include "platform/regular_file.h"

namespace {
constexpr const char* kFileName = "default.frq";
}

// The whole table is turned into bytes before replace_file is called.
SaveResult save_channels(const char* path) { return platform::replace_file(path, channel_file_bytes(channels)); }

std::FILE* open_channel_file(const char* path) { return platform::open_regular_file_locked(path, "rb"); }

void savesequence() {
  if (!question("Overwrite existing file?")) return;
  switch (save_channels(kFileName)) {
    case SaveResult::saved:
      Message("File saved as default");
      break;
    case SaveResult::cannot_open:
    case SaveResult::exists:  // not asked for by F2
      Message("File not found");
      break;
    case SaveResult::not_saved:
      Message("File not saved");
      break;
  }
}

// A def of 0 loads without asking; any other value, such as 3, asks first.
void opensequence(int def) {
  if (def && !question("Open default file?")) return;
  std::FILE* in = open_channel_file(kFileName);
  if (!in) {
    Message("File not found");
    return;
  }
  load_channels(in, channels);
  refresh();
  std::fclose(in);
}
