#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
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
    int master_ = -1;
    int slave_ = -1;
};

// The row as a terminal leaves it: a carriage return goes back to its start,
// every other byte overwrites the cell under the cursor. Fails on anything
// that would leave the row (a line feed) or steer the terminal.
std::string Row(const std::string& bytes) {
    std::string row;
    std::size_t cursor = 0;
    for (char c : bytes) {
        if (c == '\r') {
            cursor = 0;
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

TEST(TerminalWaitLineTest, IsRewrittenInPlaceAndLeavesABlankRow) {
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.Open());
    TerminalWaitLine line(terminal.Slave());
    ASSERT_TRUE(line.Visible());

    line.Show("waiting - next look in 30 s, attempt 2");
    line.Show("waiting - next look in 9 s, attempt 2");
    line.Erase();
    const std::string bytes = terminal.Received();

    EXPECT_NE(bytes.find("waiting - next look in 30 s, attempt 2"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("waiting - next look in 9 s, attempt 2"), std::string::npos) << bytes;
    EXPECT_EQ(Row(bytes.substr(0, bytes.rfind('\r', bytes.size() - 2))),
              "waiting - next look in 9 s, attempt 2 ");  // the longer line before is covered
    EXPECT_EQ(Row(bytes).find_first_not_of(' '), std::string::npos) << bytes;
    EXPECT_EQ(bytes.back(), '\r');  // what comes next starts at the row's start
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
    EXPECT_EQ(shown, "\rC:\\a^Jb^Ic^[[2J " + ToCodePage("\xC3\xA9") + "xx");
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

    EXPECT_EQ(lseek(file, 0, SEEK_END), 0);
    close(file);
}

}  // namespace
}  // namespace platform
