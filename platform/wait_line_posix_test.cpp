#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/terminal_wait_line.h"
#include "platform/test_folder_fake.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

// A pseudo-terminal: the line is written to its slave side as to standard
// error, and what a terminal would get is read from its master side.
class PseudoTerminal {
public:
    explicit PseudoTerminal(unsigned short columns) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ioctl(master_, TIOCSWINSZ, &size);
    }
    ~PseudoTerminal() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    bool Open() const { return slave_ >= 0; }
    int Slave() const { return slave_; }
    int Master() const { return master_; }

    void Resize(unsigned short columns) const {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ioctl(master_, TIOCSWINSZ, &size);
    }
    // Keys typed at the terminal.
    void Type(const std::string& keys) const {
        EXPECT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    bool Echoes() const {
        termios settings{};
        return tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    // What the terminal has got so far (its echo included), waiting a moment
    // for what is on its way.
    std::string Drain() const { return ReadWhatComes(master_); }
    // What a program reading the terminal gets.
    std::string ReadInput() const { return ReadWhatComes(slave_); }

    // Everything written to the slave: once it is closed, the master reads
    // what is left and then fails.
    std::string Received() {
        close(slave_);
        slave_ = -1;
        std::string bytes;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return bytes;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    static std::string ReadWhatComes(int fd) {
        std::string bytes;
        char buffer[4096];
        pollfd ready{fd, POLLIN, 0};
        while (poll(&ready, 1, 200) > 0) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }

    int master_ = -1;
    int slave_ = -1;
};

const std::string kClear = "\r\x1b[J";

// The row as a terminal leaves it: a carriage return goes back to its start,
// "clear to the end of the screen" blanks the row from the cursor on, and
// every other byte overwrites the cell under the cursor. Fails on anything
// else that would leave the row (a line feed) or steer the terminal.
std::string Row(const std::string& bytes) {
    std::string row;
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            cursor = 0;
            continue;
        }
        if (bytes.compare(i, 3, "\x1b[J") == 0) {
            row.resize(std::min(row.size(), cursor));
            i += 2;
            continue;
        }
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << "control byte " << int(c);
        if (cursor < row.size()) {
            row[cursor] = c;
        } else {
            row += c;
        }
        ++cursor;
    }
    return row;
}

TEST(TerminalWaitLineTest, IsRewrittenInPlaceAndLeavesNothing) {
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.Open());
    TerminalWaitLine line(terminal.Slave());
    ASSERT_TRUE(line.Visible());

    line.Show("waiting - next look in 30 s, attempt 2");
    line.Show("waiting - next look in 9 s, attempt 2");
    line.Erase();
    const std::string bytes = terminal.Received();

    // Each redraw goes back to the line's start and clears what was there;
    // the erase leaves the cursor at the start, where what comes next begins.
    EXPECT_EQ(bytes, kClear + "waiting - next look in 30 s, attempt 2" + kClear +
                         "waiting - next look in 9 s, attempt 2" + kClear);
    EXPECT_EQ(Row(bytes.substr(0, bytes.size() - kClear.size())), "waiting - next look in 9 s, attempt 2");
    EXPECT_EQ(Row(bytes), "");
}

// A path from the command line is part of the line: none of its characters
// may move the cursor, and the line never wraps onto a second row.
TEST(TerminalWaitLineTest, StaysOneRowOfTheTerminalsWidth) {
    PseudoTerminal terminal(20);
    ASSERT_TRUE(terminal.Open());
    TerminalWaitLine line(terminal.Slave());

    line.Show("C:\\a\nb\tc\x1b[2J \xC3\xA9xxxxxxxxxxxxxxxxxxxxxxxxxxx");
    const std::string shown = terminal.Received();

    // 19 characters, the one beyond ASCII in this locale's charset.
    EXPECT_EQ(shown, kClear + "C:\\a^Jb^Ic^[[2J " + ToCodePage("\xC3\xA9") + "xx");
}

// A window made narrower during the wait: a terminal that rewraps its lines
// has put the 39 characters onto four rows of 12 and the cursor at their end;
// the next redraw goes up three rows, clears from there to the end of the
// screen and takes the new width. The erase after it has one row to clear.
TEST(TerminalWaitLineTest, TheWidthIsReadAtEachRedraw) {
    PseudoTerminal terminal(40);
    ASSERT_TRUE(terminal.Open());
    TerminalWaitLine line(terminal.Slave());
    const std::string text(60, 'x');

    line.Show(text);
    terminal.Resize(12);
    line.Show(text);
    line.Erase();
    const std::string bytes = terminal.Received();

    EXPECT_EQ(bytes, kClear + std::string(39, 'x') + "\r\x1b[3A\x1b[J" + std::string(11, 'x') + kClear);
}

struct RedrawCase {
    const char* name;
    unsigned short firstColumns;
    std::string text;  // UTF-8
    unsigned short columns;
    std::string first;   // the first draw, in UTF-8
    std::size_t up;      // rows the redraw goes up
    std::string second;  // the redraw, in UTF-8
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

class TerminalWaitLineRedrawTest : public ::testing::TestWithParam<RedrawCase> {};

// A window made narrower: the redraw goes up exactly the rows the line as
// drawn fills at the new width, counted in the screen's columns (a wide
// character fills two, a character of several bytes one), and the line is
// cut to the new width by columns too.
TEST_P(TerminalWaitLineRedrawTest, GoesUpTheRowsTheLineFills) {
    const RedrawCase& c = GetParam();
    PseudoTerminal terminal(c.firstColumns);
    ASSERT_TRUE(terminal.Open());
    TerminalWaitLine line(terminal.Slave());

    line.Show(c.text);
    terminal.Resize(c.columns);
    line.Show(c.text);
    const std::string bytes = terminal.Received();

    EXPECT_EQ(bytes,
              kClear + ToCodePage(c.first) + "\r\x1b[" + std::to_string(c.up) + "A\x1b[J" + ToCodePage(c.second));
}

std::string Times(std::size_t count, const std::string& piece) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TerminalWaitLineRedrawTest,
    ::testing::Values(
        // 36 columns fill three rows of 12 exactly; the cursor is on the third.
        RedrawCase{"ExactlyFullRows", 40, std::string(36, 'x'), 12, std::string(36, 'x'), 2, std::string(11, 'x')},
        RedrawCase{"ManyRows", 201, std::string(300, 'x'), 10, std::string(200, 'x'), 19, std::string(9, 'x')},
        RedrawCase{"CharactersOfTwoBytes", 40, Times(50, "\xC3\xA9"), 12, Times(39, "\xC3\xA9"), 3,
                   Times(11, "\xC3\xA9")},
        RedrawCase{"WideCharacters", 40, Times(30, "\xE4\xB8\xAD"), 12, Times(19, "\xE4\xB8\xAD"), 3,
                   Times(5, "\xE4\xB8\xAD")}),
    [](const ::testing::TestParamInfo<RedrawCase>& row) { return std::string(row.param.name); });

// A character that reorders the text around it (a right-to-left override
// and the other bidi controls) is shown as its code in the status and the
// closing line, so that no value reads backwards.
TEST(TerminalWaitLineTest, BidiControlsAreShownAsTheirCodes) {
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.Open());
    TerminalWaitLine line(terminal.Slave());

    line.Show("db \xE2\x80\xAEgol.exe \xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\x8F");
    line.Conclude("Talmerin: database '\xE2\x80\xAB\xD8\x9C' added");
    const std::string bytes = terminal.Received();

    EXPECT_EQ(bytes, kClear + "db <U+202E>gol.exe <U+2066>x<U+2069> <U+200F>" + kClear +
                         "Talmerin: database '<U+202B><U+061C>' added\r\n");
}

// What is typed during the wait is not echoed, so that no copy of the line
// is pushed up the screen; it stays for whatever reads next, and the echo
// is back once the line is gone.
TEST(TerminalWaitLineTest, TypedInputIsNotEchoedWhileTheLineShows) {
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.Open());
    TerminalWaitLine line(terminal.Slave());

    line.Show("waiting");
    terminal.Type("yes\n");
    const std::string whileShown = terminal.Drain();
    line.Erase();

    EXPECT_EQ(whileShown, kClear + "waiting");
    EXPECT_EQ(terminal.ReadInput(), "yes\n");
    EXPECT_TRUE(terminal.Echoes());
    terminal.Type("n\n");
    EXPECT_EQ(terminal.Drain(), kClear + "n\r\n");
}

class EndingSignalTest : public ::testing::TestWithParam<int> {};

// A signal that ends the program during a wait takes the line with it and
// gives the echo back; the program still ends by that signal.
TEST_P(EndingSignalTest, ErasesTheLineOnTheWayOut) {
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.Open());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TerminalWaitLine line(terminal.Slave());
        line.Show("waiting");
        kill(getpid(), GetParam());
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_EQ(terminal.Drain(), kClear + "waiting" + kClear);
    EXPECT_TRUE(terminal.Echoes());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// Signals that the caller has set to be ignored (as nohup and some
// installers do) stay ignored while the line shows: the wait goes on.
TEST(TerminalWaitLineTest, SignalsTheCallerIgnoresStayIgnored) {
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.Open());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) (void)std::signal(signal, SIG_IGN);
        TerminalWaitLine line(terminal.Slave());
        line.Show("waiting");
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) kill(getpid(), signal);
        line.Show("still waiting");
        line.Erase();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(terminal.Drain(), kClear + "waiting" + kClear + "still waiting" + kClear);
}

// A run in a background process group of its terminal changes none of the
// terminal's settings (which would stop it with SIGTTOU) and shows its line
// as ever. The terminal is made the controlling one of a session of the
// test's own; the run is a process group of that session other than the
// foreground one.
TEST(TerminalWaitLineTest, InTheBackgroundTheTerminalIsLeftAlone) {
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.Open());
    const pid_t leader = fork();
    ASSERT_GE(leader, 0);
    if (leader == 0) {
        const int controlling = setsid() < 0 ? -1 : open(ptsname(terminal.Master()), O_RDWR);
        if (controlling < 0 || tcgetpgrp(controlling) != getpgrp()) _exit(2);
        const pid_t background = fork();
        if (background == 0) {
            if (setpgid(0, 0) != 0 || tcgetpgrp(controlling) == getpgrp()) _exit(2);
            TerminalWaitLine line(controlling);
            line.Show("waiting");
            termios settings{};
            const bool echoes = tcgetattr(controlling, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
            line.Erase();
            _exit(echoes ? 0 : 1);
        }
        int status = 0;
        if (background < 0 || waitpid(background, &status, WUNTRACED) != background) _exit(2);
        if (WIFSTOPPED(status)) {
            kill(background, SIGKILL);
            waitpid(background, nullptr, 0);
            _exit(3);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(leader, &status, 0), leader);

    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: echo turned off; 2: no session; 3: stopped; 4: killed";
    EXPECT_EQ(terminal.Drain(), kClear + "waiting" + kClear);
}

// Ctrl-Z while the line shows: the run stops with the line gone and the
// echo back, as the shell expects the terminal; once continued in the
// foreground (fg), the echo is quieted again and the next line drawn anew.
// Played as a shell would: a session of the test's own with the terminal as
// its controlling one, and the run as its foreground process group.
TEST(TerminalWaitLineTest, AStopGivesTheTerminalBackAndTheContinueTakesItAgain) {
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.Open());
    const pid_t shell = fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        const int controlling = setsid() < 0 ? -1 : open(ptsname(terminal.Master()), O_RDWR);
        if (controlling < 0) _exit(2);
        const pid_t run = fork();
        if (run == 0) {
            setpgid(0, 0);
            while (tcgetpgrp(controlling) != getpgrp()) usleep(1000);
            TerminalWaitLine line(controlling);
            line.Show("waiting");
            (void)raise(SIGTSTP);
            termios settings{};
            const bool quiet = tcgetattr(controlling, &settings) == 0 && (settings.c_lflag & ECHO) == 0;
            line.Show("again");
            line.Erase();
            _exit(quiet ? 0 : 1);
        }
        setpgid(run, run);
        (void)std::signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal over from outside its group
        if (run < 0 || tcsetpgrp(controlling, run) != 0) _exit(2);
        int status = 0;
        if (waitpid(run, &status, WUNTRACED) != run || !WIFSTOPPED(status)) _exit(3);
        termios settings{};
        const bool echoes = tcgetattr(controlling, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
        kill(run, SIGCONT);
        if (waitpid(run, &status, 0) != run || !WIFEXITED(status)) _exit(4);
        _exit(!echoes ? 5 : WEXITSTATUS(status));
    }
    int status = 0;
    ASSERT_EQ(waitpid(shell, &status, 0), shell);

    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: echo not quieted again; 2: no session; 3: not stopped; 4: not ended; 5: no echo while stopped";
    EXPECT_EQ(terminal.Drain(), kClear + "waiting" + kClear + kClear + "again" + kClear);
}

// The run's last line stays, after the wait line is gone.
TEST(TerminalWaitLineTest, TheClosingLineStays) {
    PseudoTerminal terminal(20);
    ASSERT_TRUE(terminal.Open());
    TerminalWaitLine line(terminal.Slave());

    line.Show("waiting");
    line.Conclude("Talmerin: database \x1b[2J added, longer than the window");
    const std::string bytes = terminal.Received();

    EXPECT_EQ(bytes, kClear + "waiting" + kClear + "Talmerin: database ^[[2J added, longer than the window\r\n");
}

TEST(TerminalWaitLineTest, WritesNothingIntoAFile) {
    TestFolder folder("wait_line");
    const std::string path = folder.Path() + "/err.log";
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    TerminalWaitLine line(file);

    EXPECT_FALSE(line.Visible());
    line.Show("waiting - next look in 30 s, attempt 2");
    line.Erase();
    line.Conclude("Talmerin: database added");

    EXPECT_EQ(lseek(file, 0, SEEK_END), 0);
    close(file);
}

}  // namespace
}  // namespace platform
