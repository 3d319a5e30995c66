/*
 * Moves the channel table to or from one fixed file, with the user's consent, and reports a
 * failure in a message.
 */
#include "channels/chanfile.h"

#include <cstdio>

#include "channels/chanfile_io.h"
#include "channels/channels.h"
#include "console/dialogs.h"

namespace {
constexpr const char* kFileName = "default.frq";
}

void savesequence() {
  if (!question("Overwrite existing file?")) return;
  switch (save_channels(kFileName)) {
    case SaveResult::saved:
      Message("File saved as default");
      break;
    case SaveResult::cannot_open:
      Message("File not found");
      break;
    case SaveResult::not_saved:
      Message("File not saved");
      break;
  }
}

// A zero def loads without asking.
void opensequence(int def) {
  if (def && !question("Open default file?")) return;
  std::FILE* in = open_channel_file(kFileName);
  if (!in) {
    Message("File not found");
    return;
  }
  load_channels(in);
  // The list still shows the channels from before the load.
  refresh();
  std::fclose(in);
}
