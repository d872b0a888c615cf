#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "common/failure.h"
#include "platform/file_system.h"
#include "platform/test_folder_fake.h"
#include "platform/wide_text_win32.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class WindowsFileSystemTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return root_ + "\\" + name; }
    // The stream takes a narrow name in the ANSI code page, so a name beyond ASCII is given here
    // in Windows-1252 bytes, not in the UTF-8 that FileSystem takes. Binary mode keeps \r\n as it
    // stands on disk.
    std::string Bytes(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    FileSystem& files = SystemFileSystem();
    TestFolder folder_{"talmerin-files"};
    // Initialised from folder_, so it must stay declared after it.
    std::string root_ = folder_.Path();
};

TEST_F(WindowsFileSystemTest, TextsAreInTheAnsiCodePageAndPathsAsTheyAre) {
    ASSERT_EQ(GetACP(), 1252U) << "the cases are written for Windows-1252";
    // The euro sign is three bytes in UTF-8 and the single byte 80 in 1252; the accented letter of
    // the name goes from C3 A9 to E9.
    files.Replace(Path("caf\xC3\xA9.log"), "\xE2\x82\xAC 5 \xF0\x9F\x98\x80\r\n");
    EXPECT_EQ(Bytes("caf\xE9.log"), "\x80 5 ?\r\n");  // a character 1252 lacks is "?"
    files.Append(Path("caf\xC3\xA9.log"), "x");
    EXPECT_EQ(files.Read(Path("caf\xC3\xA9.log")), "\xE2\x82\xAC 5 ?\r\nx");
    // Length counts the bytes on disk: 80, space, 5, space, ?, CR, LF and the appended x make 8,
    // where the UTF-8 text read back has 10.
    EXPECT_EQ(files.Length(Path("caf\xC3\xA9.log")), 8U);
    files.Remove(Path("caf\xC3\xA9.log"));
    EXPECT_FALSE(files.Exists(Path("caf\xC3\xA9.log")));
}

// A staged file shows nothing at its path until complete, then replaces what
// is there; one left incomplete leaves nothing in the folder.
TEST_F(WindowsFileSystemTest, AStagedFileAppearsWholeOrNotAtAll) {
    files.Replace(Path("out.sql"), "old");
    std::unique_ptr<StagedFile> staged = files.Stage(Path("out.sql"));
    staged->Write("\xE2\x82\xAC 1");
    staged->Write("\r\n");
    EXPECT_EQ(Bytes("out.sql"), "old");
    staged->Complete();
    // Destroying the object after Complete must not take the finished file back.
    staged.reset();
    EXPECT_EQ(Bytes("out.sql"), "\x80 1\r\n");
    // The temporary is destroyed at the end of this statement without Complete, so its text is
    // dropped; the one entry counted below is out.sql.
    files.Stage(Path("other.sql"))->Write("lost");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

// A named pipe is compared by its name, never opened: an open would take
// its one instance from the reader it was made for (a script or an output
// log given as a pipe).
TEST_F(WindowsFileSystemTest, SameFileLeavesANamedPipeToItsReader) {
    const std::string id = std::to_string(GetCurrentProcessId());
    const std::string name = "\\\\.\\pipe\\talmerin-same-" + id;
    // At most one instance, and PIPE_NOWAIT so that ConnectNamedPipe below returns at once instead
    // of blocking until a client comes.
    const HANDLE pipe = CreateNamedPipeW(Wide(name).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1,
                                         4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    files.Replace(Path("out.txt"), "x");
    EXPECT_TRUE(files.SameFile(name, "\\\\.\\PIPE\\talmerin-same-" + id));
    EXPECT_TRUE(files.SameFile("\\\\?\\pipe\\talmerin-same-" + id, "\\\\?\\pipe\\talmerin-same-" + id));
    EXPECT_FALSE(files.SameFile(name, Path("out.txt")));
    EXPECT_FALSE(files.SameFile(Path("out.txt"), "\\\\?\\pipe\\talmerin-same-" + id));
    EXPECT_TRUE(files.SameFile(Path("out.txt"), "\\\\?\\" + Path("out.txt")));
    // Nobody has connected: the instance still waits for its reader.
    EXPECT_EQ(ConnectNamedPipe(pipe, nullptr), FALSE);
    // Had SameFile opened the pipe, the instance would no longer be listening and another error
    // would stand here.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));
    CloseHandle(pipe);
}

struct ReadOnlyMarkerCase {
    const char* name;
    const char* content;
    bool linked;    // a hard link to "precious.txt", which holds the same
    bool heldOpen;  // by a reader who lets others read, not delete
    bool deleted;
};

void PrintTo(const ReadOnlyMarkerCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyMarkerTest : public WindowsFileSystemTest, public ::testing::WithParamInterface<ReadOnlyMarkerCase> {
protected:
    bool ReadOnly(const std::string& name) const {
        const DWORD attributes = GetFileAttributesW(Wide(Path(name)).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    }
};

// The attribute belongs to the file: cleared only on what is no more than a
// marker of the program's own, and set again on what is not deleted.
TEST_P(ReadOnlyMarkerTest, OnlyTheProgramsOwnMarkerLosesItsAttribute) {
    const ReadOnlyMarkerCase& c = GetParam();
    const std::string marker = GetParam().linked ? "precious.txt" : "m.scs";
    files.Replace(Path(marker), c.content);
    if (c.linked) {
        ASSERT_NE(CreateHardLinkW(Wide(Path("m.scs")).c_str(), Wide(Path(marker)).c_str(), nullptr), 0);
    }
    ASSERT_NE(SetFileAttributesW(Wide(Path("m.scs")).c_str(), FILE_ATTRIBUTE_READONLY), 0);
    const HANDLE holder = c.heldOpen ? CreateFileW(Wide(Path("m.scs")).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                   OPEN_EXISTING, 0, nullptr)
                                     : INVALID_HANDLE_VALUE;
    if (c.heldOpen) {
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    }

    if (c.deleted) {
        EXPECT_NO_THROW(files.RemoveOwnFile(Path("m.scs")));
    } else {
        EXPECT_THROW(files.RemoveOwnFile(Path("m.scs")), modTalmerin::Failure);
    }
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);

    EXPECT_EQ(files.Exists(Path("m.scs")), !c.deleted);
    if (!c.deleted) {
        EXPECT_TRUE(ReadOnly("m.scs"));
        EXPECT_EQ(Bytes("m.scs"), c.content);
    }
    if (c.linked) {
        EXPECT_TRUE(ReadOnly("precious.txt"));
    }
    SetFileAttributesW(Wide(Path("m.scs")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Markers, ReadOnlyMarkerTest,
                         ::testing::Values(ReadOnlyMarkerCase{"OfAnEarlierRun", "1\r\n", false, false, true},
                                           ReadOnlyMarkerCase{"Empty", "", false, false, true},
                                           ReadOnlyMarkerCase{"OtherContent", "precious", false, false, false},
                                           ReadOnlyMarkerCase{"LongerThanAMarker", "1\r\n1\r\n", false, false, false},
                                           ReadOnlyMarkerCase{"AHardLinkToAnotherFile", "1\r\n", true, false, false},
                                           ReadOnlyMarkerCase{"HeldOpen", "1\r\n", false, true, false}),
                         [](const ::testing::TestParamInfo<ReadOnlyMarkerCase>& row) {
                             return std::string(row.param.name);
                         });

// Only a plain file that no other name shares (or none yet) may be replaced
// by a staged one; a device is never opened to be told.
TEST_F(WindowsFileSystemTest, OnlyAPlainFileIsStageable) {
    files.Replace(Path("plain.log"), "x");
    files.Replace(Path("linked.log"), "x");
    ASSERT_NE(CreateHardLinkW(Wide(Path("other-name.log")).c_str(), Wide(Path("linked.log")).c_str(), nullptr), 0);
    fs::create_directory(Path("folder"));
    EXPECT_TRUE(files.Stageable(Path("plain.log")));
    EXPECT_TRUE(files.Stageable("\\\\.\\" + Path("plain.log")));
    EXPECT_TRUE(files.Stageable(Path("missing.log")));
    EXPECT_FALSE(files.Stageable(Path("linked.log")));
    EXPECT_FALSE(files.Stageable(Path("folder")));
    EXPECT_FALSE(files.Stageable(Path("plain.log::$DATA")));
    EXPECT_FALSE(files.Stageable("\\\\.\\NUL"));
    EXPECT_FALSE(files.Stageable("\\\\.\\pipe\\talmerin-none"));
}

struct SpellingCase {
    const char* name;
    const char* first;  // "<>" stands for the test's folder, "<pipe>" for a named pipe's name
    const char* second;
    bool mayBeOne;  // refused by the callers
};

void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }

class SameFileSpellingTest : public WindowsFileSystemTest, public ::testing::WithParamInterface<SpellingCase> {
protected:
    std::string Spelled(std::string text) const {
        const std::string marks[][2] = {
            {"<pipe?>", "\\\\?\\PIPE\\" + pipe_.substr(9)}, {"<pipe>", pipe_}, {"<>", root_}};
        for (const auto& [mark, value] : marks) {
            for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
                text.replace(at, mark.size(), value);
            }
        }
        return text;
    }
    std::string pipe_ = "\\\\.\\pipe\\talmerin-spelling-" + std::to_string(GetCurrentProcessId());
};

// The folder holds "a.txt", "b.txt" and the folder "sub"; "missing.txt" is
// not there. A named pipe waits for its reader, who must still find it.
TEST_P(SameFileSpellingTest, EverySpellingOfAFileIsThatFile) {
    files.Replace(Path("a.txt"), "a");
    files.Replace(Path("b.txt"), "b");
    fs::create_directory(Path("sub"));
    const HANDLE pipe = CreateNamedPipeW(Wide(pipe_).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1,
                                         4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const std::string first = Spelled(GetParam().first);
    const std::string second = Spelled(GetParam().second);
    EXPECT_EQ(files.SameFile(first, second), GetParam().mayBeOne) << first << " | " << second;
    EXPECT_EQ(files.SameFile(second, first), GetParam().mayBeOne) << second << " | " << first;
    EXPECT_EQ(ConnectNamedPipe(pipe, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));
    CloseHandle(pipe);
}

INSTANTIATE_TEST_SUITE_P(Spellings, SameFileSpellingTest,
                         ::testing::Values(
                             // the same file, spelled in the device namespace
                             SpellingCase{"DotDrive", "\\\\.\\<>\\a.txt", "<>\\a.txt", true},
                             SpellingCase{"QuestionDrive", "\\\\?\\<>\\a.txt", "<>\\a.txt", true},
                             SpellingCase{"DotDriveThroughAFolder", "\\\\.\\<>\\sub\\..\\A.TXT", "<>\\a.txt", true},
                             SpellingCase{"DotDriveNotThereYet", "\\\\.\\<>\\missing.txt", "<>\\MISSING.txt", true},
                             SpellingCase{"DotFolderNotThereYet", "\\\\.\\<>\\sub\\missing.txt",
                                          "\\\\?\\<>\\sub\\missing.txt", true},
                             // a stream belongs to its file
                             SpellingCase{"UnnamedStream", "<>\\a.txt::$DATA", "<>\\a.txt", true},
                             SpellingCase{"NamedStream", "<>\\a.txt:extra", "\\\\.\\<>\\a.txt", true},
                             SpellingCase{"StreamNotThereYet", "<>\\missing.txt::$DATA", "<>\\missing.txt", true},
                             // other files, and devices, which are never opened
                             SpellingCase{"DotDriveAnotherFile", "\\\\.\\<>\\a.txt", "<>\\b.txt", false},
                             SpellingCase{"AnotherFolder", "\\\\.\\<>\\missing.txt", "<>\\sub\\missing.txt", false},
                             SpellingCase{"AMissingFolder", "<>\\gone\\missing.txt", "<>\\gone\\missing.txt", false},
                             SpellingCase{"ANamedPipeAndAFile", "<pipe>", "<>\\a.txt", false},
                             SpellingCase{"ANamedPipeTwoWays", "<pipe>", "<pipe?>", true},
                             SpellingCase{"NulAndAFile", "\\\\.\\NUL", "<>\\a.txt", false},
                             SpellingCase{"NulAndAFileNotThereYet", "\\\\.\\NUL", "<>\\missing.txt", false},
                             SpellingCase{"TheDriveItselfAndItsRoot", "\\\\.\\C:", "C:\\", false}),
                         [](const ::testing::TestParamInfo<SpellingCase>& row) { return std::string(row.param.name); });

// A name that only an open would tell from a pipe, and one that is no
// text, cannot be compared: the check fails, and the caller refuses.
TEST_F(WindowsFileSystemTest, SameFileThatCannotBeToldFails) {
    const std::string file = Path("a.txt");
    files.Replace(file, "x");
    for (const std::string& path :
         {std::string("\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\a.txt"), Path("caf\xE9.txt")}) {
        EXPECT_THROW(files.SameFile(path, file), modTalmerin::Failure) << path;
        EXPECT_THROW(files.SameFile(file, path), modTalmerin::Failure) << path;
    }
}

// The system's own names: characters no 8-bit code page holds, and paths
// longer than MAX_PATH, given with the literal prefix or without it.
TEST_F(WindowsFileSystemTest, EveryNameTheSystemHoldsIsReached) {
    const std::string outside = "\xCE\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80";
    // Each round adds 61 characters, so the path ends at 300 or more, past the 260 of MAX_PATH,
    // while each added folder name stays within the 255 allowed to one component.
    std::string deep = root_;
    while (deep.size() < 300) deep += "\\" + std::string(60, 'd');
    ASSERT_TRUE(fs::create_directories(fs::path(platform::Wide("\\\\?\\" + deep))));
    for (const std::string& path :
         {Path(outside + ".log"), "\\\\?\\" + deep + "\\out.log", deep + "\\plain.log", deep + "\\" + outside}) {
        files.Replace(path, "one");
        files.Append(path, "two");
        EXPECT_EQ(files.Read(path), "onetwo") << path;
        EXPECT_EQ(files.Length(path), 6U) << path;
        EXPECT_TRUE(files.Exists(path)) << path;
        // Completed without a Write, a staged file still appears, with length 0.
        files.Stage(path + ".staged")->Complete();
        EXPECT_EQ(files.Length(path + ".staged"), 0U) << path;
        files.Remove(path + ".staged");
        EXPECT_FALSE(files.Exists(path + ".staged")) << path;
    }
}

struct FaultCase {
    const char* name;
    void (*act)(FileSystem&, const std::string& path);
    const char* file;     // what the operation is given, in the test's folder
    std::int32_t number;  // the same as on POSIX for the same fault
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// These wrappers give each operation the one signature that FaultCase::act takes; results are
// dropped, because only the exception matters.
void DoReplace(FileSystem& f, const std::string& p) { f.Replace(p, "x"); }
void DoAppend(FileSystem& f, const std::string& p) { f.Append(p, "x"); }
void DoLength(FileSystem& f, const std::string& p) { f.Length(p); }
void DoRemove(FileSystem& f, const std::string& p) { f.Remove(p); }
void DoRead(FileSystem& f, const std::string& p) { f.Read(p); }
void DoExists(FileSystem& f, const std::string& p) { f.Exists(p); }

// WithParamInterface rather than TestWithParam, since the fixture already has ::testing::Test as a
// base and a second one would be ambiguous.
class WindowsFileFaultTest : public WindowsFileSystemTest, public ::testing::WithParamInterface<FaultCase> {};

// The folder holds "readonly" (the read-only attribute, content "kept") and
// "folder", a folder.
TEST_P(WindowsFileFaultTest, FailsWithTheRunTimeNumberAndNamesThePath) {
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the attribute forbids writing.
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
    // Checked whatever the case was: a refused write, append or removal must leave the file as it
    // was.
    EXPECT_EQ(Bytes("readonly"), "kept");
    // Taken off again, since Windows refuses to delete a file that carries it.
    SetFileAttributesW(fs::path(Path("readonly")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A name's role decides the number: "missing" as the file itself gives 53, as the folder of
// out.log 76. The lone E9 is not UTF-8, as it opens a three-byte sequence that the dot cannot
// continue. The row names become part of the test names, so they hold only letters.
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
                                           // bytes that are no text would name another file
                                           FaultCase{"NameThatIsNoText", DoReplace, "caf\xE9.log", 52},
                                           FaultCase{"LookForNameThatIsNoText", DoExists, "\xFF", 52}),
                         [](const ::testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace platform
