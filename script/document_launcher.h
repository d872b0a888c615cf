#pragma once

#include <cstdint>
#include <string>

namespace modShell {

// Opens a document or starts a program through the system's shell, without
// waiting for it: the verb is "Open", or "Print" when printFlag is nonzero.
// A showMode of 0 is first set to 1 (shown normally) in the caller's
// variable. Returns the shell's answer (above 32: started), or 0 when the
// launch failed before the shell answered. Shows nothing, records nothing and
// never lets a failure through.
std::int32_t ShellDocument(const std::string& file, const std::string& parameters, const std::int16_t& printFlag,
                           std::int16_t& showMode);

}  // namespace modShell
