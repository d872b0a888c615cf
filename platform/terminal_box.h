#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/message_box.h"

namespace platform {

// How a message box reads on a terminal, the same wherever one is used.

// The title line ("Talmerin - Warning"), the text, and the prompt. Tabs and
// line breaks (CR LF or LF) are shown as such; every other control character
// is shown in caret form (ESC as "^[", a lone CR as "^M") so that no text can
// move the cursor, recolour or overwrite what the person reads.
std::string TerminalBox(const std::string& text, BoxStyle style);

// A box told without being shown, for a log: the title line and the text as
// TerminalBox gives them, and for a question the answer it was given
// ("Answered: No").
std::string LoggedBox(const std::string& text, BoxStyle style, BoxAnswer answer);

// The text as one line of a terminal: every control character, tabs and line
// ends included, in caret form, and cut after `longest` characters.
std::string TerminalLine(const std::string& text, std::size_t longest);

// The prompt shown again after an answer that says neither Yes nor No.
std::string TerminalPromptAgain(BoxStyle style);

// What one line typed at the box means: any line dismisses an OK box; a
// question takes "y"/"yes" or "n"/"no" in any case, and an empty line is the
// default button, Yes. Anything else: no answer (ask again).
std::optional<BoxAnswer> TerminalAnswer(const std::string& line, BoxStyle style);

}  // namespace platform
