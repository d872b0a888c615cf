#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/failure.h"
#include "platform/file_system.h"
#include "platform/test_folder_fake.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class WindowsFileSystemTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return root_ + "\\" + name; }
    std::string Bytes(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    FileSystem& files = SystemFileSystem();
    TestFolder folder_{"talmerin-files"};
    std::string root_ = folder_.Path();
};

TEST_F(WindowsFileSystemTest, TextsAreInTheAnsiCodePageAndPathsAsTheyAre) {
    ASSERT_EQ(GetACP(), 1252U) << "the cases are written for Windows-1252";
    files.Replace(Path("caf\xC3\xA9.log"), "\xE2\x82\xAC 5 \xF0\x9F\x98\x80\r\n");
    EXPECT_EQ(Bytes("caf\xE9.log"), "\x80 5 ?\r\n");  // a character 1252 lacks is "?"
    files.Append(Path("caf\xC3\xA9.log"), "x");
    EXPECT_EQ(files.Read(Path("caf\xC3\xA9.log")), "\xE2\x82\xAC 5 ?\r\nx");
    EXPECT_EQ(files.Length(Path("caf\xC3\xA9.log")), 8U);
    files.Rename(Path("caf\xC3\xA9.log"), Path("b.log"));
    EXPECT_FALSE(files.Exists(Path("caf\xC3\xA9.log")));
    EXPECT_TRUE(files.Exists(Path("b.log")));
    files.Remove(Path("b.log"));
    EXPECT_FALSE(fs::exists(Path("b.log")));
}

struct FaultCase {
    const char* name;
    void (*act)(FileSystem&, const std::string& path);
    const char* file;     // what the operation is given, in the test's folder
    std::int32_t number;  // the same as on POSIX for the same fault
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

void DoReplace(FileSystem& f, const std::string& p) { f.Replace(p, "x"); }
void DoAppend(FileSystem& f, const std::string& p) { f.Append(p, "x"); }
void DoLength(FileSystem& f, const std::string& p) { f.Length(p); }
void DoRemove(FileSystem& f, const std::string& p) { f.Remove(p); }
void DoRead(FileSystem& f, const std::string& p) { f.Read(p); }
void DoExists(FileSystem& f, const std::string& p) { f.Exists(p); }

class WindowsFileFaultTest : public WindowsFileSystemTest, public ::testing::WithParamInterface<FaultCase> {};

// The folder holds "readonly" (the read-only attribute, content "kept") and
// "folder", a folder.
TEST_P(WindowsFileFaultTest, FailsWithTheRunTimeNumberAndNamesThePath) {
    std::ofstream(Path("readonly"), std::ios::binary) << "kept";
    SetFileAttributesW(fs::path(Path("readonly")).c_str(), FILE_ATTRIBUTE_READONLY);
    fs::create_directory(Path("folder"));
    const FaultCase& fault = GetParam();
    const std::string path = Path(fault.file);
    try {
        fault.act(files, path);
        FAIL() << "no failure";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Number, fault.number) << failure.Description;
        EXPECT_NE(failure.Description.find("'" + path + "': "), std::string::npos) << failure.Description;
    }
    EXPECT_EQ(Bytes("readonly"), "kept");
    SetFileAttributesW(fs::path(Path("readonly")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowsFileFaultTest,
                         ::testing::Values(FaultCase{"WriteIntoMissingFolder", DoReplace, "missing\\out.log", 76},
                                           FaultCase{"AppendIntoMissingFolder", DoAppend, "missing\\out.log", 76},
                                           FaultCase{"ReadMissingFile", DoRead, "missing", 53},
                                           FaultCase{"LengthOfMissingFile", DoLength, "missing", 53},
                                           FaultCase{"RemoveMissingFile", DoRemove, "missing", 53},
                                           FaultCase{"WriteReadOnly", DoReplace, "readonly", 75},
                                           FaultCase{"AppendReadOnly", DoAppend, "readonly", 75},
                                           FaultCase{"RemoveReadOnly", DoRemove, "readonly", 75},
                                           FaultCase{"WriteOverFolder", DoReplace, "folder", 75},
                                           FaultCase{"RemoveFolder", DoRemove, "folder", 75},
                                           FaultCase{"LengthOfFolder", DoLength, "folder", 75},
                                           FaultCase{"BadName", DoReplace, "a<b", 52},
                                           // a name beyond the code page would name another file
                                           FaultCase{"NameBeyondTheCodePage", DoReplace, "\xF0\x9F\x98\x80.log", 52},
                                           FaultCase{"LookForNameBeyondTheCodePage", DoExists, "\xCE\xA9", 52}),
                         [](const ::testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace platform
