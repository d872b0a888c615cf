// The checks that compare files or read their mode are made on what opening
// the path reaches, name by name: a path the system cannot resolve at once
// (4,096 bytes or more), a folder seen through a bind mount and a file put
// there by another user are judged as the open meets them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/test_folder_fake.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 12345;

class FileChecksTest : public ::testing::Test {
protected:
    // The Windows form of a path in the test's folder.
    std::string Path(const std::string& name) const { return WindowsPath(root_ + "/" + name); }
    // The same, by a way of 4,096 bytes or more: the folder again and again.
    std::string FarPath(const std::string& name) const {
        std::string way = WindowsPath(root_);
        while (way.size() < 4200) way += "\\.";
        return way + "\\" + name;
    }
    std::string Bytes(const std::string& name) const {
        std::ifstream in(root_ + "/" + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void Put(const std::string& name, const std::string& bytes, mode_t mode = 0600) const {
        std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
        chmod((root_ + "/" + name).c_str(), mode);
    }
    void Link(const std::string& at, const std::string& target) const {
        fs::create_symlink(root_ + "/" + target, root_ + "/" + at);
    }

    FileSystem& files = SystemFileSystem();
    TestFolder folder_{"talmerin-checks"};
    std::string root_ = folder_.Path();
};

TEST_F(FileChecksTest, AFarPathIsBeyondWhatTheSystemResolvesAtOnce) {
    Put("file", "x");
    struct stat info {};
    EXPECT_NE(stat(NativePath(FarPath("file")).c_str(), &info), 0);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(files.Read(FarPath("file")), "x");
}

struct SameFileCase {
    const char* name;
    const char* first;  // in the test's folder, "far:" for the far way to it
    const char* second;
    bool same;
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class SameFileTest : public FileChecksTest, public ::testing::WithParamInterface<SameFileCase> {};

// The folder holds "file", "other", the links "to-file" and "to-missing"
// (to "missing.scs", which is not there) and "sub".
TEST_P(SameFileTest, ComparesWhatTheWalkReaches) {
    Put("file", "x");
    Put("other", "y");
    Link("to-file", "file");
    Link("to-missing", "missing.scs");
    fs::create_directory(root_ + "/sub");
    auto path = [&](const std::string& name) {
        return name.rfind("far:", 0) == 0 ? FarPath(name.substr(4)) : Path(name);
    };
    EXPECT_EQ(files.SameFile(path(GetParam().first), path(GetParam().second)), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SameFileTest,
    ::testing::Values(SameFileCase{"AFarLinkToTheFile", "far:to-file", "file", true},
                      SameFileCase{"AFarLinkToAMissingName", "far:to-missing", "missing.scs", true},
                      SameFileCase{"TheFileTheFarWay", "far:file", "file", true},
                      SameFileCase{"AFarLinkToAnotherFile", "far:to-file", "other", false},
                      SameFileCase{"AFarLinkToAnotherMissingName", "far:to-missing", "sub\\missing.scs", false},
                      SameFileCase{"AMissingFolder", "far:none\\file", "file", false}),
    [](const ::testing::TestParamInfo<SameFileCase>& row) { return std::string(row.param.name); });

// A loop of links leads nowhere that can be compared: the check cannot be
// made, and says so instead of finding no match.
TEST_F(FileChecksTest, SameFileThatCannotBeToldFails) {
    Put("file", "x");
    Link("loop", "loop");
    EXPECT_THROW(files.SameFile(Path("loop"), Path("file")), modTalmerin::Failure);
    EXPECT_THROW(files.SameFile(Path("file"), FarPath("loop")), modTalmerin::Failure);
}

// A folder mounted at a second place is one folder: a name missing in it is
// the same name by both ways. Run in a mount namespace of its own.
TEST_F(FileChecksTest, AFolderSeenThroughABindMountIsTheSameFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount";
    fs::create_directory(root_ + "/program");
    fs::create_directory(root_ + "/elsewhere");
    Put("program/present", "x");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount((root_ + "/program").c_str(), (root_ + "/elsewhere").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            _exit(2);
        }
        const bool same = files.SameFile(Path("elsewhere\\talmerin.scs"), Path("program\\talmerin.scs")) &&
                          files.SameFile(FarPath("elsewhere\\talmerin.scs"), Path("program\\talmerin.scs")) &&
                          files.SameFile(Path("elsewhere\\present"), Path("program\\present")) &&
                          !files.SameFile(Path("elsewhere\\talmerin.scs"), Path("program\\other.scs"));
        _exit(same ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

struct ReadOnlyCase {
    const char* name;
    std::function<void(FileSystem&, const std::string&)> act;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyFarAwayTest : public FileChecksTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

// A file nobody may write is kept, whoever runs the program, by a far way
// to it as by a short one.
TEST_P(ReadOnlyFarAwayTest, IsKept) {
    Put("readonly", "kept", 0444);
    try {
        GetParam().act(files, FarPath("readonly"));
        FAIL() << "no failure";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Number, kPathFileAccessError);
        EXPECT_NE(failure.Description.find("the file is read-only"), std::string::npos) << failure.Description;
    }
    EXPECT_EQ(Bytes("readonly"), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ReadOnlyFarAwayTest,
    ::testing::Values(ReadOnlyCase{"Replace", [](FileSystem& f, const std::string& p) { f.Replace(p, "x"); }},
                      ReadOnlyCase{"Append", [](FileSystem& f, const std::string& p) { f.Append(p, "x"); }},
                      ReadOnlyCase{"Remove", [](FileSystem& f, const std::string& p) { f.Remove(p); }},
                      ReadOnlyCase{"Stage",
                                   [](FileSystem& f, const std::string& p) {
                                       std::unique_ptr<StagedFile> staged = f.Stage(p);
                                       staged->Write("x");
                                       staged->Complete();
                                   }}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& row) { return std::string(row.param.name); });

struct OwnerCase {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t fileOwner;
    FifoOpen fifo;
    bool read;
};

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

class WaitedForFileTest : public FileChecksTest, public ::testing::WithParamInterface<OwnerCase> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
    }
};

// A file the program waits for is its own query tool's: in a folder everyone
// may write, one of another user's is not read as it; a file the program is
// told to read is read whoever owns it.
TEST_P(WaitedForFileTest, IsReadOnlyWhenItIsTheCallersOrTheFolderOwners) {
    const OwnerCase& c = GetParam();
    fs::create_directory(root_ + "/t");
    ASSERT_EQ(chown((root_ + "/t").c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod((root_ + "/t").c_str(), c.folderMode), 0);
    Put("t/OutputFile.sql", "planted", 0644);
    ASSERT_EQ(chown((root_ + "/t/OutputFile.sql").c_str(), c.fileOwner, c.fileOwner), 0);
    try {
        std::unique_ptr<FileReader> reader = files.OpenReader(Path("t\\OutputFile.sql"), c.fifo);
        std::string text;
        reader->ReadPiece(100, text);
        EXPECT_TRUE(c.read) << "read: " << text;
        EXPECT_EQ(text, "planted");
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_FALSE(c.read) << failure.Description;
        EXPECT_EQ(failure.Number, kPermissionDenied);
        EXPECT_NE(failure.Description.find("put there by another user in a folder everyone may write"),
                  std::string::npos)
            << failure.Description;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, WaitedForFileTest,
    ::testing::Values(OwnerCase{"AnotherUsersIn1777", 01777, 0, kOtherUser, FifoOpen::AtOnce, false},
                      OwnerCase{"AnotherUsersIn0777", 0777, 0, kOtherUser, FifoOpen::AtOnce, false},
                      OwnerCase{"AnotherUsersIn0757", 0757, 0, kOtherUser, FifoOpen::AtOnce, false},
                      OwnerCase{"AnotherUsersIn0775", 0775, 0, kOtherUser, FifoOpen::AtOnce, true},
                      OwnerCase{"AnotherUsersIn0755", 0755, 0, kOtherUser, FifoOpen::AtOnce, true},
                      OwnerCase{"TheCallersInAnotherUsers1777", 01777, kOtherUser, 0, FifoOpen::AtOnce, true},
                      OwnerCase{"TheFolderOwnersIn1777", 01777, kOtherUser, kOtherUser, FifoOpen::AtOnce, true},
                      OwnerCase{"AnotherUsersToldToBeRead", 01777, 0, kOtherUser, FifoOpen::WaitForWriter, true}),
    [](const ::testing::TestParamInfo<OwnerCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace platform
