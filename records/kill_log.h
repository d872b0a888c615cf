#pragma once

#include <cstdint>
#include <string>

namespace modTalmerin {

// The kill log: one line for every server session ended, by every run on the
// machine, at a fixed place.
inline constexpr const char* kKillLogPath = "c:\\Talmerin.log";

// A kill log longer than this is started afresh before the next line.
inline constexpr std::uint64_t kKillLogLargest = 64000;

// Appends the text and a CR LF to the kill log, creating it when missing.
// First a kill log over the size cap is deleted; a failure of that step is
// ignored. A failure of the append goes to the caller.
void WriteKillLog(const std::string& text);

}  // namespace modTalmerin
