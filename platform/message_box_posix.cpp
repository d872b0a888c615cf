#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal_box.h"
#include "platform/terminal_message_boxes.h"
#include "platform/text_encoding.h"
#include "platform/whole_write_posix.h"

namespace platform {

namespace {

// A line longer than this is read to its end but only its start is kept.
constexpr std::size_t kLongestAnswer = 1024;

}  // namespace

BoxAnswer TerminalMessageBoxes::Show(const std::string& text, BoxStyle style) {
    if (isatty(input_) == 1) tcflush(input_, TCIFLUSH);
    Write(TerminalBox(text, style));
    std::string line;
    while (ReadLine(line)) {
        if (const auto answer = TerminalAnswer(line, style)) return *answer;
        Write(TerminalPromptAgain(style));
    }
    Write("\n");
    return style == BoxStyle::Question ? BoxAnswer::No : BoxAnswer::Ok;
}

// A box that cannot be written is still waited for: the answer decides.
void TerminalMessageBoxes::Write(const std::string& text) const { WriteWhole(output_, ToCodePage(text)); }

// Byte by byte, so that nothing after the line is taken from the input.
bool TerminalMessageBoxes::ReadLine(std::string& line) const {
    line.clear();
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(input_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return any;
        any = true;
        if (c == '\n') return true;
        if (line.size() < kLongestAnswer) line += c;
    }
}

MessageBoxes& SystemMessageBoxes() {
    static TerminalMessageBoxes boxes(STDIN_FILENO, STDERR_FILENO);
    return boxes;
}

}  // namespace platform
