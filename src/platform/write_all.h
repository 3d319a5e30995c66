// Writing a whole buffer to a descriptor.
#pragma once

#include <cstddef>

namespace platform {

// Writes all n bytes, retrying after interruptions and short writes; false
// on an error.  Only write(2) and errno: safe in a signal handler.
bool write_all(int fd, const char* p, std::size_t n);

}  // namespace platform
