#include "platform/terminal_box.h"

#include <cctype>

#include "platform/screen_columns.h"
#include "platform/utf8.h"
#include "platform/visible_text.h"

namespace platform {

namespace {

const char* StyleName(BoxStyle style) {
    switch (style) {
        case BoxStyle::Warning: return "Warning";
        case BoxStyle::Error: return "Error";
        case BoxStyle::Question: return "Question";
    }
    return "";
}

const char* Prompt(BoxStyle style) {
    return style == BoxStyle::Question ? "Yes or No? [Y/n] " : "[OK] Press Enter to go on. ";
}

std::string Trimmed(const std::string& line) {
    const char* blanks = " \t\r";
    const std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

// The characters that reorder the text around them (embeddings, overrides,
// isolates and the marks): obeyed, a right-to-left override shows a path or
// a name backwards.
bool IsBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string Hex(char32_t c) {
    const char* const digits = "0123456789ABCDEF";
    std::string hex;
    for (int shift = 12; shift >= 0; shift -= 4) hex += digits[(c >> shift) & 0xF];
    return hex;
}

std::string AsciiLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string BoxLines(const std::string& text, BoxStyle style) {
    return std::string("\n") + kApplicationTitle + " - " + StyleName(style) + "\n" + VisibleText(text, Layout::Kept) +
           "\n";
}

}  // namespace

std::string TerminalBox(const std::string& text, BoxStyle style) { return BoxLines(text, style) + Prompt(style); }

std::string LoggedBox(const std::string& text, BoxStyle style, BoxAnswer answer) {
    if (style != BoxStyle::Question) return BoxLines(text, style);
    return BoxLines(text, style) + (answer == BoxAnswer::Yes ? "Answered: Yes\n" : "Answered: No\n");
}

std::string TerminalLine(const std::string& text, std::size_t columns) {
    const std::string shown = VisibleText(text, Layout::Shown);
    std::string line;
    std::size_t used = 0;
    for (std::size_t pos = 0; pos < shown.size();) {
        const std::size_t start = pos;
        const char32_t c = DecodeCharacter(shown, pos);
        std::string piece = shown.substr(start, pos - start);
        if (IsBidiControl(c)) piece = "<U+" + Hex(c) + ">";
        const std::size_t width = c == kNotACharacter ? 1 : IsBidiControl(c) ? piece.size() : ScreenColumns(c);
        if (used + width > columns) break;
        used += width;
        line += piece;
    }
    return line;
}

std::string TerminalPromptAgain(BoxStyle style) { return std::string("Please answer Yes or No. ") + Prompt(style); }

std::optional<BoxAnswer> TerminalAnswer(const std::string& line, BoxStyle style) {
    if (style != BoxStyle::Question) return BoxAnswer::Ok;
    const std::string answer = AsciiLower(Trimmed(line));
    if (answer.empty() || answer == "y" || answer == "yes") return BoxAnswer::Yes;
    if (answer == "n" || answer == "no") return BoxAnswer::No;
    return std::nullopt;
}

}  // namespace platform
