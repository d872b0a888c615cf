#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace modTalmerin {

// Takes a stretch of the argument text (byte offsets) off the process's own
// command line, so that the process list no longer shows it.
using HideArgumentText = std::function<void(std::size_t start, std::size_t length)>;

// The whole run: clears the marker of an earlier run, reads the command line
// (its argument text, after the program's own name) into RunSettings, and
// hands a complete one to the installation; otherwise shows the usage
// message. An argument text that is no text (nullopt) is refused with a
// warning before anything else is done. Once read, every password in it is
// hidden with `hide` (none given: nothing is hidden). Never fails: a failure
// that reaches it ends the run silently.
void Main(const std::optional<std::string>& argumentText, const HideArgumentText& hide = {});

// What the box says when the command line holds bytes that are no text.
extern const char* const kUnreadableCommandLineText;

}  // namespace modTalmerin
