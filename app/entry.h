#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "app/one_run_at_a_time.h"

namespace modTalmerin {

// Takes a stretch of the argument text as written (byte offsets) off the
// process's own command line, so that the process list no longer shows it.
using HideArgumentText = std::function<void(std::size_t start, std::size_t length)>;

// The whole run: clears the marker of an earlier run, reads the command line
// (its argument text, after the program's own name) into RunSettings, and
// hands a complete one to the installation; otherwise shows the usage
// message. An argument text that is no text (nullopt) is refused with a
// warning before anything else is done. A complete command line is still
// refused, before the server is contacted, when its output log names the
// marker or the kill log, or when the marker of an earlier run stays. First
// of all, every password in the text as written (`writtenText`, or the
// argument text when none is given), which is found there also when it is
// no text, is hidden with `hide` (none given: nothing is hidden). The
// TALMERIN_* variables of the environment are read next, and a malformed
// one refuses the run. `takeLock` then takes the program's run lock
// (app/one_run_at_a_time.h; none given, as in tests: no lock is taken).
// Never fails: a failure that reaches it ends the run silently. The result
// is the process's exit status: 0, unless TALMERIN_EXIT_STATUS asks for the
// outcome (0 completed, 1 not, 2 refused).
int Main(const std::optional<std::string>& argumentText, const HideArgumentText& hide = {},
         const std::optional<std::string>& writtenText = std::nullopt, const TakeRunLockFunction& takeLock = {});

// What the box says when the command line holds bytes that are no text.
extern const char* const kUnreadableCommandLineText;

// What the error box says when the output log (/O) names the completion
// marker or the kill log; nothing is written then.
extern const char* const kOutputLogIsARecordText;

// What the error box says when the marker of an earlier run stays; the
// output-log line is the prefix and why it stays.
extern const char* const kMarkerRemainsText;
extern const char* const kMarkerRemainsLogPrefix;

}  // namespace modTalmerin
