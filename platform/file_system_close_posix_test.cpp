// A close that fails after the writes (as a full disk or a lost network file
// system first says so there) is reported, not taken for a written file.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/test_folder_fake.h"

namespace platform {
namespace {

// Set by a test: the close of a descriptor open on this file fails with EIO
// (the descriptor is closed all the same, as the system does).
std::string failingClose;
std::atomic<bool> closeFails{false};

bool NamesTheFailingFile(int fd) {
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 && std::string(target, static_cast<std::size_t>(length)).rfind(failingClose, 0) == 0;
}

}  // namespace
}  // namespace platform

// The system's close(2), interposed for this test program: failed as above
// when a test asks.
extern "C" int close(int fd) {
    const bool fail = platform::closeFails && platform::NamesTheFailingFile(fd);
    const auto result = static_cast<int>(syscall(SYS_close, fd));
    if (!fail || result != 0) return result;
    errno = EIO;
    return -1;
}

namespace platform {
namespace {

struct CloseCase {
    const char* name;
    std::function<void(FileSystem&, const std::string&)> write;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class FailedCloseTest : public ::testing::TestWithParam<CloseCase> {
protected:
    void TearDown() override { closeFails = false; }

    TestFolder folder_{"talmerin-close"};
};

TEST_P(FailedCloseTest, IsReportedAsADeviceError) {
    const std::string native = folder_.Path() + "/record.log";
    failingClose = folder_.Path() + "/record.log";  // the staged file's name begins with it too
    closeFails = true;
    try {
        GetParam().write(SystemFileSystem(), WindowsPath(native));
        FAIL() << "no failure";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Number, kDeviceError);
        EXPECT_NE(failure.Description.find("Input/output error"), std::string::npos) << failure.Description;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FailedCloseTest,
    ::testing::Values(CloseCase{"Replace", [](FileSystem& f, const std::string& p) { f.Replace(p, "1\r\n"); }},
                      CloseCase{"Append", [](FileSystem& f, const std::string& p) { f.Append(p, "1\r\n"); }},
                      CloseCase{"Stage",
                                [](FileSystem& f, const std::string& p) {
                                    std::unique_ptr<StagedFile> staged = f.Stage(p);
                                    staged->Write("1\r\n");
                                    staged->Complete();
                                }}),
    [](const ::testing::TestParamInfo<CloseCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace platform
