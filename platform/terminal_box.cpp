#include "platform/terminal_box.h"

#include <cctype>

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

std::string TerminalLine(const std::string& text, std::size_t longest) {
    const std::string shown = VisibleText(text, Layout::Shown);
    std::size_t pos = 0;
    for (std::size_t count = 0; count < longest && pos < shown.size(); ++count) DecodeCharacter(shown, pos);
    return shown.substr(0, pos);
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
