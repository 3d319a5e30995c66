// Runs a piece of a test with the file-size limit lowered, as a full disk
// or a quota would stop a save part way.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>

namespace harness {

// Writes past `bytes` fail (EFBIG) while f runs, with SIGXFSZ ignored as the
// program runs; both are put back afterwards.
inline void under_file_size_limit(rlim_t bytes, const std::function<void()>& f) {
  struct rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  struct sigaction ignore = {}, old_action;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old_action), 0);
  struct rlimit low = was;
  low.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  f();
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
  sigaction(SIGXFSZ, &old_action, nullptr);
}

}  // namespace harness
