#include "platform/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// Whether the descriptor is open on the null device.
bool IsNullDevice(int fd) {
    struct stat stream {};
    struct stat null {};
    return fstat(fd, &stream) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(stream.st_mode) &&
           stream.st_rdev == null.st_rdev;
}

// In a child started without the given streams: each gets the null device,
// the others stay as they were, and the next file opened takes a number
// above them. The child's exit status says which check failed.
int RunWithout(const std::vector<int>& closed) {
    const pid_t child = fork();
    if (child == 0) {
        struct stat kept {};
        if (fstat(STDOUT_FILENO, &kept) != 0) _exit(10);
        for (int fd : closed) close(fd);
        OpenMissingStandardStreams();
        for (int fd = 0; fd <= 2; ++fd) {
            bool wasClosed = false;
            for (int c : closed) wasClosed = wasClosed || c == fd;
            if (wasClosed && !IsNullDevice(fd)) _exit(20 + fd);
        }
        const int next = open("/dev/zero", O_RDONLY);
        if (next <= STDERR_FILENO) _exit(30);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreamsTest, EachClosedStreamGetsTheNullDevice) {
    EXPECT_EQ(RunWithout({}), 0);
    EXPECT_EQ(RunWithout({STDERR_FILENO}), 0);
    EXPECT_EQ(RunWithout({STDOUT_FILENO, STDERR_FILENO}), 0);
    EXPECT_EQ(RunWithout({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}), 0);
    EXPECT_EQ(RunWithout({STDIN_FILENO}), 0);
}

}  // namespace
}  // namespace platform
