#pragma once

#include <string>

namespace platform {

// Whether the layout of a text (tabs, LF and CR LF) stays as it is or is
// shown like every other control character.
enum class Layout { Kept, Shown };

// The text with its control characters shown rather than obeyed, so that no
// text can move a cursor, recolour a terminal or begin a line of its own:
// each C0 control and DEL in caret form (ESC as "^[", CR LF as "^M^J", DEL
// as "^?"), each C1 control (U+0080 to U+009F, which some terminals obey
// too) as "?". With Layout::Kept, tabs and line breaks (LF, CR LF) stay.
std::string VisibleText(const std::string& text, Layout layout);

}  // namespace platform
