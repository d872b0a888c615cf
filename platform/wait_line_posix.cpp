#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>

#include "common/failure.h"
#include "platform/screen_columns.h"
#include "platform/terminal_box.h"
#include "platform/terminal_wait_line.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

// When the terminal does not tell its width.
constexpr std::size_t kUsualColumns = 80;

// The rows the line fills at a width of `columns`: one, unless the window
// was made narrower since it was drawn and the terminal has wrapped it. The
// cursor rests at the line's end, on its last row.
std::size_t RowsAbove(std::size_t drawn, std::size_t columns) { return drawn == 0 ? 0 : (drawn - 1) / columns; }

std::size_t ColumnsOf(int output) {
    winsize size{};
    if (ioctl(output, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kUsualColumns;
}

// Back to the line's start (up the rows a narrower window wrapped it onto),
// and clear from there to the end of the screen. Async-signal-safe: no
// allocation; `bytes` has room for any count.
std::size_t ClearBytes(std::size_t drawn, std::size_t columns, char (&bytes)[32]) {
    std::size_t n = 0;
    bytes[n++] = '\r';
    if (std::size_t up = RowsAbove(drawn, columns); up > 0) {
        bytes[n++] = '\x1b';
        bytes[n++] = '[';
        char digits[20];
        std::size_t count = 0;
        for (; up > 0; up /= 10) digits[count++] = static_cast<char>('0' + up % 10);
        while (count > 0) bytes[n++] = digits[--count];
        bytes[n++] = 'A';
    }
    bytes[n++] = '\x1b';
    bytes[n++] = '[';
    bytes[n++] = 'J';
    return n;
}

// What a signal handler needs to leave the terminal as it was. Set before
// the handlers are put in place and only read by them.
// The signals the line handles: those that end a wait and should take the
// line with them, and the stop from the terminal (Ctrl-Z), last.
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP};
constexpr std::size_t kHandledCount = sizeof kHandledSignals / sizeof kHandledSignals[0];

struct ShownLine {
    int output = -1;
    std::size_t drawn = 0;  // columns of the line as last drawn
    bool echoQuieted = false;
    termios echo{};
    bool handled[kHandledCount] = {};
    struct sigaction before[kHandledCount] = {};
};
ShownLine shownLine;

void RestoreEcho() {
    if (shownLine.echoQuieted) tcsetattr(shownLine.output, TCSANOW, &shownLine.echo);
    shownLine.echoQuieted = false;
}

// Typed input is not echoed while the line shows, so that no copy of the
// line is pushed up the screen; a program in the background leaves the
// terminal's settings alone (changing them would stop it). Async-signal-safe.
void QuietEcho(int output) {
    const pid_t foreground = tcgetpgrp(output);
    if (foreground >= 0 && foreground != getpgrp()) return;
    termios settings{};
    if (tcgetattr(output, &settings) != 0 || (settings.c_lflag & ECHO) == 0) return;
    shownLine.echo = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    shownLine.echoQuieted = tcsetattr(output, TCSANOW, &settings) == 0;
}

// Async-signal-safe: the line goes, and the echo comes back.
void EraseForGood() {
    char clear[32];
    const std::size_t length = ClearBytes(shownLine.drawn, ColumnsOf(shownLine.output), clear);
    while (write(shownLine.output, clear, length) < 0 && errno == EINTR) {}
    shownLine.drawn = 0;
    RestoreEcho();
}

// Async-signal-safe only. An ending signal ends the program as it would
// have without the line. A stop leaves the terminal as the shell expects it
// (the line gone, the echo back) and stops as it would have; once continued
// (fg), the echo is quieted again and the next redraw draws the line anew.
void OnSignal(int signal) {
    const int saved = errno;
    EraseForGood();
    if (signal != SIGTSTP) {
        errno = saved;
        (void)raise(signal);  // the handler was reset on entry: the default action follows
        return;
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction handler {};
    sigaction(SIGTSTP, &byDefault, &handler);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    (void)raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here, until continued
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    sigaction(SIGTSTP, &handler, nullptr);
    QuietEcho(shownLine.output);
    errno = saved;
}

void BeginShowing(int output) {
    shownLine.output = output;
    QuietEcho(output);
    for (std::size_t i = 0; i < kHandledCount; ++i) {
        struct sigaction handler {};
        handler.sa_handler = OnSignal;
        handler.sa_flags = kHandledSignals[i] == SIGTSTP ? SA_RESTART : SA_RESETHAND;
        sigemptyset(&handler.sa_mask);
        // A signal this process ignores (a run under nohup) stays ignored.
        struct sigaction current {};
        shownLine.handled[i] = sigaction(kHandledSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
                               sigaction(kHandledSignals[i], &handler, &shownLine.before[i]) == 0;
    }
}

void EndShowing() {
    for (std::size_t i = 0; i < kHandledCount; ++i) {
        if (shownLine.handled[i]) sigaction(kHandledSignals[i], &shownLine.before[i], nullptr);
        shownLine.handled[i] = false;
    }
    RestoreEcho();
}

}  // namespace

TerminalWaitLine::~TerminalWaitLine() { Erase(); }

bool TerminalWaitLine::Visible() const { return isatty(output_) == 1; }

std::string TerminalWaitLine::Clear() const {
    char bytes[32];
    return std::string(bytes, ClearBytes(shownLine.drawn, ColumnsOf(output_), bytes));
}

void TerminalWaitLine::Show(const std::string& text) {
    if (!Visible()) return;
    // The last column is left free: writing into it makes some terminals wrap.
    const std::size_t columns = std::max<std::size_t>(ColumnsOf(output_), 2) - 1;
    const std::string line = TerminalLine(text, columns);
    std::string bytes;
    try {
        bytes = ToCodePage(line);
    } catch (const modTalmerin::Failure&) {
        return;  // a status that cannot be shown is left out; the wait goes on
    }
    if (!shown_) BeginShowing(output_);
    Write(Clear() + bytes);
    shown_ = true;
    shownLine.drawn = ScreenColumns(line);
}

void TerminalWaitLine::Erase() {
    if (!shown_) return;
    Write(Clear());
    shownLine.drawn = 0;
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
