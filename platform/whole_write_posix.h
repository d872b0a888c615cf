#pragma once

#include <string>

namespace platform {

// Writes all of `bytes` to the descriptor, or as much as it takes: a write
// that fails ends it quietly. A reader that has gone away must not end the
// process by SIGPIPE either, so the signal is held back during the write and
// a pending one that the write caused taken away.
void WriteWhole(int fd, const std::string& bytes);

}  // namespace platform
