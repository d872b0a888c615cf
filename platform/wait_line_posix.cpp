#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <limits>

#include "common/failure.h"
#include "platform/terminal_box.h"
#include "platform/terminal_wait_line.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

// When the terminal does not tell its width.
constexpr std::size_t kUsualColumns = 80;

// Back to the line's start, and clear from there to the end of the screen.
constexpr char kClear[] = "\r\x1b[J";

// The signals that end a wait and should take the line with them.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What a signal handler needs to leave the terminal as it was. Set before
// the handlers are put in place and only read by them.
struct ShownLine {
    int output = -1;
    bool echoQuieted = false;
    termios echo{};
    bool handled[sizeof kEndingSignals / sizeof kEndingSignals[0]] = {};
    struct sigaction before[sizeof kEndingSignals / sizeof kEndingSignals[0]] = {};
};
ShownLine shownLine;

void RestoreEcho() {
    if (shownLine.echoQuieted) tcsetattr(shownLine.output, TCSANOW, &shownLine.echo);
}

// Async-signal-safe only: the line goes, the echo comes back, and the signal
// ends the program as it would have without the line.
void EraseAndEnd(int signal) {
    const int saved = errno;
    while (write(shownLine.output, kClear, sizeof kClear - 1) < 0 && errno == EINTR) {}
    RestoreEcho();
    errno = saved;
    (void)raise(signal);  // the handler was reset on entry: the default action follows
}

// Typed input is not echoed while the line shows, so that no copy of the
// line is pushed up the screen; a program in the background leaves the
// terminal's settings alone (changing them would stop it).
void QuietEcho(int output) {
    const pid_t foreground = tcgetpgrp(output);
    if (foreground >= 0 && foreground != getpgrp()) return;
    termios settings{};
    if (tcgetattr(output, &settings) != 0 || (settings.c_lflag & ECHO) == 0) return;
    shownLine.echo = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    shownLine.echoQuieted = tcsetattr(output, TCSANOW, &settings) == 0;
}

void BeginShowing(int output) {
    shownLine.output = output;
    QuietEcho(output);
    for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        struct sigaction handler {};
        handler.sa_handler = EraseAndEnd;
        handler.sa_flags = SA_RESETHAND;
        sigemptyset(&handler.sa_mask);
        // A signal this process ignores (a run under nohup) stays ignored.
        struct sigaction current {};
        shownLine.handled[i] = sigaction(kEndingSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
                               sigaction(kEndingSignals[i], &handler, &shownLine.before[i]) == 0;
    }
}

void EndShowing() {
    for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        if (shownLine.handled[i]) sigaction(kEndingSignals[i], &shownLine.before[i], nullptr);
        shownLine.handled[i] = false;
    }
    RestoreEcho();
    shownLine.echoQuieted = false;
}

}  // namespace

TerminalWaitLine::~TerminalWaitLine() { Erase(); }

bool TerminalWaitLine::Visible() const { return isatty(output_) == 1; }

// The last column is left free: writing into it makes some terminals wrap.
std::size_t TerminalWaitLine::Columns() const {
    winsize size{};
    if (ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1u;
    return kUsualColumns - 1;
}

void TerminalWaitLine::Show(const std::string& text) {
    if (!Visible()) return;
    std::string bytes;
    try {
        bytes = kClear + ToCodePage(TerminalLine(text, Columns())) + "\r";
    } catch (const modTalmerin::Failure&) {
        return;  // a status that cannot be shown is left out; the wait goes on
    }
    if (!shown_) BeginShowing(output_);
    shown_ = true;
    Write(bytes);
}

void TerminalWaitLine::Erase() {
    if (!shown_) return;
    Write(kClear);
    EndShowing();
    shown_ = false;
}

void TerminalWaitLine::Conclude(const std::string& text) {
    if (!Visible()) return;
    Erase();
    try {
        Write(ToCodePage(TerminalLine(text, std::numeric_limits<std::size_t>::max())) + "\n");
    } catch (const modTalmerin::Failure&) {
        // A closing line that cannot be shown is left out.
    }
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
