#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/failure.h"
#include "platform/terminal_box.h"
#include "platform/terminal_wait_line.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

// When the terminal does not tell its width.
constexpr std::size_t kUsualColumns = 80;

}  // namespace

bool TerminalWaitLine::Visible() const { return isatty(output_) == 1; }

// The last column is left free: writing into it makes some terminals wrap.
std::size_t TerminalWaitLine::Columns() const {
    winsize size{};
    if (ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1u;
    return kUsualColumns - 1;
}

void TerminalWaitLine::Show(const std::string& text) {
    if (!Visible()) return;
    const std::string line = TerminalLine(text, Columns());
    const std::size_t count = CharacterCount(line);
    std::string bytes;
    try {
        bytes = "\r" + ToCodePage(line);
    } catch (const modTalmerin::Failure&) {
        return;  // a status that cannot be shown is left out; the wait goes on
    }
    if (count < drawn_) bytes += std::string(drawn_ - count, ' ');
    drawn_ = std::max(drawn_, count);
    Write(bytes);
}

void TerminalWaitLine::Erase() {
    if (drawn_ == 0) return;
    Write("\r" + std::string(drawn_, ' ') + "\r");
    drawn_ = 0;
}

// A terminal that has gone away loses the line; the wait does not end for it.
void TerminalWaitLine::Write(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(output_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

WaitLine& SystemWaitLine() {
    static TerminalWaitLine line(STDERR_FILENO);
    return line;
}

}  // namespace platform
