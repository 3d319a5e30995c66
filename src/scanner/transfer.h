// The two sessions with the scanner: a download reads its 500 channels; an
// upload reads them, saves them as a backup, writes what differs from the
// list and reads it back to see what the scanner made of it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "scanner/memory.h"
#include "scanner/plan.h"
#include "scanner/session.h"

namespace scanner {

// Reads every channel over session (on port, or the one found when empty)
// and leaves program mode; 0 when memory holds them all, or the exit
// status (said).  `left` is false when the scanner did not confirm leaving
// program mode (said): what was read is whole, but the command ends with 1.
// An ending signal that comes in once the port is open ends the process
// when the session finishes.
int download(Session& session, const std::string& port, ScannerMemory& memory, bool& left);

// TUNELOG's channels from the scanner's: channel i of bank b from the
// scanner's 50(b-1)+i.  Each of a bank's channels past 40 that holds
// something gets a line in not_kept.
formats::ChannelArray tunelog_channels(const ScannerMemory& memory, std::vector<std::string>& not_kept);

// Sends list to the scanner on port (or the one found): reads all it holds,
// saves that as a new backup in the current directory unless the newest
// holds it already, writes and erases only the channels that differ, and
// reads each back.  With dry_run it lists what it would change and writes
// nothing.  Every step is said on err.  The exit status: 0 when every
// channel holds what was sent; 1 when the scanner could not be reached,
// failed an exchange or did not confirm leaving program mode, refused a
// channel or moved its frequency by more than 5 kHz, or when a channel was
// outside its bands.
int upload(std::FILE* err, const ScannerSetup& setup, const std::string& port, const UploadList& list,
           bool dry_run);

}  // namespace scanner
