// Advisory locks on the channel file between the programs that read and
// write it: a save that rewrites the file in place holds it exclusively,
// readers hold it shared, so no reader ever sees half of a rewrite and two
// rewrites never mix.
#pragma once

namespace platform {

// How long a reader or a writer waits for the other side to finish.
constexpr int kFileLockWaitMs = 3'000;

enum class LockKind { shared, exclusive };

// Takes a flock of the given kind on fd, waiting at most kFileLockWaitMs
// (or the tests' bound).  False when another process held it all that
// time.  A file system without such locks counts as locked: nothing else
// could be done there anyway.
bool lock_file(int fd, LockKind kind);

// Tests only: a shorter wait; 0 puts it back.
void set_file_lock_wait_for_tests(int ms);

}  // namespace platform
