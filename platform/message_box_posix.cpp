#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal_box.h"
#include "platform/terminal_message_boxes.h"
#include "platform/text_encoding.h"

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

// A box that cannot be written is still waited for: the answer decides. A
// reader that has gone away must not end the process by SIGPIPE either, so
// the signal is held back during the write and a pending one taken away.
void TerminalMessageBoxes::Write(const std::string& text) const {
    const std::string bytes = ToCodePage(text);
    sigset_t pipeSignal;
    sigset_t saved;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &saved);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(output_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (sigismember(&pendingBefore, SIGPIPE) == 0) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {}
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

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
