#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/file_system.h"
#include "platform/file_system_fake.h"
#include "platform/paths.h"
#include "platform/test_folder_fake.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
protected:
    // The Windows form of a path in the test's folder.
    std::string Path(const std::string& name) const { return WindowsPath(root_ + "/" + name); }
    std::string Bytes(const std::string& name) const {
        std::ifstream in(root_ + "/" + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void Put(const std::string& name, const std::string& bytes,
             fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write) const {
        std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
        fs::permissions(root_ + "/" + name, permissions);
    }

    FileSystem& files = SystemFileSystem();
    TestFolder folder_{"talmerin-files"};
    std::string root_ = folder_.Path();
};

TEST_F(FileSystemTest, ReplaceWritesTheWholeFileAndAppendAddsToIt) {
    files.Replace(Path("a.log"), "first text that is longer");
    files.Replace(Path("a.log"), "second");
    EXPECT_EQ(Bytes("a.log"), "second");
    files.Append(Path("a.log"), "+more");
    files.Append(Path("b.log"), "new");
    EXPECT_EQ(Bytes("a.log"), "second+more");
    EXPECT_EQ(Bytes("b.log"), "new");
    EXPECT_EQ(files.Length(Path("a.log")), 11u);
    EXPECT_EQ(files.Read(Path("a.log")), "second+more");
}

TEST_F(FileSystemTest, TextsAreWrittenInTheCodePage) {
    files.Replace(Path("a.log"), "caf\xC3\xA9\r\n");
    EXPECT_EQ(Bytes("a.log"), ToCodePage("caf\xC3\xA9") + "\r\n");
    EXPECT_EQ(files.Read(Path("a.log")), FromCodePage(ToCodePage("caf\xC3\xA9")) + "\r\n");
}

TEST_F(FileSystemTest, RemoveRenameAndExists) {
    Put("a", "A");
    Put("b", "B");
    EXPECT_TRUE(files.Exists(Path("a")));
    EXPECT_FALSE(files.Exists(Path("none")));
    EXPECT_FALSE(files.Exists(Path("none\\deeper")));
    files.Rename(Path("a"), Path("b"));
    EXPECT_FALSE(files.Exists(Path("a")));
    EXPECT_EQ(Bytes("b"), "A");
    files.Remove(Path("b"));
    EXPECT_FALSE(fs::exists(root_ + "/b"));
    fs::create_directory(root_ + "/folder");
    EXPECT_TRUE(files.Exists(Path("folder")));
}

struct FaultCase {
    const char* name;
    void (*act)(FileSystem&, const std::string& path);
    const char* file;  // what the operation is given, in the test's folder
    std::int32_t number;
    const char* systemText;  // the system's words for it
};

// Names the case in test output, instead of its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FileSystemFaultTest : public FileSystemTest, public ::testing::WithParamInterface<FaultCase> {};

// The folder holds: "readonly" (no write permission for anyone, content
// "kept"), and "folder", a folder.
TEST_P(FileSystemFaultTest, FailsWithTheRunTimeNumberAndSaysWhatAndWhere) {
    Put("readonly", "kept", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(root_ + "/folder");
    const FaultCase& fault = GetParam();
    const std::string path = Path(fault.file);
    try {
        fault.act(files, path);
        FAIL() << "no failure";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Number, fault.number);
        EXPECT_NE(failure.Description.find("'" + path + "' (" + NativePath(path) + ")"), std::string::npos)
            << failure.Description;
        EXPECT_NE(failure.Description.find(fault.systemText), std::string::npos) << failure.Description;
    }
    EXPECT_EQ(Bytes("readonly"), "kept");
    EXPECT_FALSE(fs::exists(root_ + "/missing"));
}

void DoReplace(FileSystem& f, const std::string& p) { f.Replace(p, "x"); }
void DoAppend(FileSystem& f, const std::string& p) { f.Append(p, "x"); }
void DoLength(FileSystem& f, const std::string& p) { f.Length(p); }
void DoRemove(FileSystem& f, const std::string& p) { f.Remove(p); }
void DoRead(FileSystem& f, const std::string& p) { f.Read(p); }

INSTANTIATE_TEST_SUITE_P(
    Faults, FileSystemFaultTest,
    ::testing::Values(
        FaultCase{"WriteIntoMissingFolder", DoReplace, "missing\\out.log", 76, "No such file or directory"},
        FaultCase{"AppendIntoMissingFolder", DoAppend, "missing\\out.log", 76, "No such file or directory"},
        FaultCase{"ReadMissingFile", DoRead, "missing", 53, "No such file or directory"},
        FaultCase{"LengthOfMissingFile", DoLength, "missing", 53, "No such file or directory"},
        FaultCase{"RemoveMissingFile", DoRemove, "missing", 53, "No such file or directory"},
        FaultCase{"WriteReadOnly", DoReplace, "readonly", 75, "read-only"},
        FaultCase{"AppendReadOnly", DoAppend, "readonly", 75, "read-only"},
        FaultCase{"RemoveReadOnly", DoRemove, "readonly", 75, "read-only"},
        FaultCase{"WriteOverFolder", DoReplace, "folder", 75, "Is a directory"},
        FaultCase{"LengthOfFolder", DoLength, "folder", 75, "Is a directory"},
        FaultCase{"BelowAFile", DoReplace, "readonly\\x", 76, "Not a directory"}),
    [](const ::testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

TEST(FileSystemDeviceTest, AFullDiskIsReported) {
    try {
        SystemFileSystem().Append("\\dev\\full", "x");
        FAIL() << "no failure";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Number, 61);
        EXPECT_NE(failure.Description.find("'\\dev\\full' (/dev/full): No space left on device"), std::string::npos)
            << failure.Description;
    }
}

TEST_F(FileSystemTest, ARootedFileSystemPutsTheDriveInItsFolder) {
    RootedFileSystem rooted(root_);
    rooted.Append("c:\\Talmerin.log", "line");
    EXPECT_EQ(Bytes("Talmerin.log"), "line");
    EXPECT_EQ(rooted.Native("C:\\Talmerin.log"), root_ + "/Talmerin.log");
    EXPECT_TRUE(rooted.Exists("D:\\Talmerin.log"));
}

TEST_F(FileSystemTest, ARootedFileSystemOfEveryPathPutsPathsOffTheDriveThereToo) {
    RootedFileSystem rooted(root_, Rooting::EveryPath);
    fs::create_directory(root_ + "/Setup");
    rooted.Append("\\Setup\\setup.log", "line");
    EXPECT_EQ(Bytes("Setup/setup.log"), "line");
    EXPECT_EQ(rooted.Native("C:\\Setup\\setup.log"), root_ + "/Setup/setup.log");
}

TEST_F(FileSystemTest, AFaultyFileSystemFailsOnlyWhatItWasTold) {
    FaultyFileSystem faulty(files);
    faulty.Fail(FileOperation::Remove, Path("a"), 70);
    Put("a", "A");
    EXPECT_THROW(
        try { faulty.Remove(Path("a")); } catch (const modTalmerin::Failure& failure) {
            EXPECT_EQ(failure.Number, 70);
            throw;
        },
        modTalmerin::Failure);
    EXPECT_TRUE(fs::exists(root_ + "/a"));
    faulty.Append(Path("a"), "B");
    EXPECT_EQ(Bytes("a"), "AB");
}

// A FIFO nobody reads would block the open for good: it fails at once as a
// file error, like any other. A device that takes writes still works.
TEST_F(FileSystemTest, AFifoWithoutReaderFailsAtOnceAndDevNullIsWritten) {
    ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0600), 0);
    for (void (*write)(FileSystem&, const std::string&) :
         {+[](FileSystem&f, const std::string&p) { f.Replace(p, "x"); },
          +[](FileSystem&f, const std::string&p) { f.Append(p, "x"); }}) {
        try {
            write(files, Path("fifo"));
            ADD_FAILURE() << "no failure";
        } catch (const modTalmerin::Failure& failure) {
            EXPECT_EQ(failure.Number, kPathFileAccessError);
            EXPECT_NE(failure.Description.find("fifo"), std::string::npos) << failure.Description;
        }
    }
    files.Replace("\\dev\\null", "line\r\n");
    files.Append("\\dev\\null", "line\r\n");
}

// A FIFO that someone reads, slowly: the file is opened without waiting, but
// written as a blocking file, so the writes wait for room and every byte
// arrives, more than the pipe holds at once included.
TEST_F(FileSystemTest, AFifoWithASlowReaderGetsTheWholeWrite) {
    const std::string fifo = root_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string text(std::size_t{1} << 20, 'x');
    for (void (*write)(FileSystem&, const std::string&, const std::string&) :
         {+[](FileSystem&f, const std::string&p, const std::string&t) { f.Replace(p, t); },
          +[](FileSystem&f, const std::string&p, const std::string&t) { f.Append(p, t); }}) {
        // Opened before the write, so that the FIFO has its reader.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK), 0);
        std::string received;
        std::thread slow([&] {
            char buffer[4096];
            for (;;) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const ssize_t n = read(reader, buffer, sizeof buffer);
                if (n <= 0) break;
                received.append(buffer, static_cast<std::size_t>(n));
            }
        });
        try {
            write(files, Path("fifo"), text);
        } catch (const modTalmerin::Failure& failure) {
            ADD_FAILURE() << failure.Description;
        }
        slow.join();
        close(reader);
        EXPECT_EQ(received.size(), text.size());
    }
}

// A name that is no text and holds a backslash: taken as its bytes.
TEST_F(FileSystemTest, ALiteralPathIsTheNamesBytes) {
    const std::string folder = root_ + "/a\\b\xE9";
    fs::create_directory(folder);
    const std::string path = LiteralPath(folder + "/x.scs");
    files.Append(path, "1\r\n");
    EXPECT_EQ(Bytes("a\\b\xE9/x.scs"), "1\r\n");
    EXPECT_TRUE(files.Exists(path));
    files.Remove(path);
    EXPECT_FALSE(fs::exists(folder + "/x.scs"));
}

}  // namespace
}  // namespace platform
