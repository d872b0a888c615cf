#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// A name too long for the system cannot be looked at: that counts as the
// same file, so that the caller refuses; a missing folder holds neither.
TEST_F(FileSystemTest, SameFileThatCannotBeToldIsTheSame) {
    Put("a.log", "x");
    EXPECT_TRUE(files.SameFile(Path(std::string(300, 'x')), Path("a.log")));
    EXPECT_TRUE(files.SameFile(Path("a.log"), Path(std::string(300, 'x'))));
    EXPECT_FALSE(files.SameFile(Path("missing\\a.log"), Path("a.log")));
    EXPECT_FALSE(files.SameFile(Path("missing\\a.log"), Path("missing\\b.log")));
}

// Only a plain file of the program's user that no other name shares (or
// none yet) may be replaced by a staged one: anything else stays what it is.
TEST_F(FileSystemTest, OnlyAPlainFileOfOurOwnIsStageable) {
    Put("plain.log", "x");
    Put("linked.log", "x");
    fs::create_hard_link(root_ + "/linked.log", root_ + "/other-name.log");
    fs::create_symlink("plain.log", root_ + "/link.log");
    ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0600), 0);
    fs::create_directory(root_ + "/folder");
    EXPECT_TRUE(files.Stageable(Path("plain.log")));
    EXPECT_TRUE(files.Stageable(Path("missing.log")));
    EXPECT_FALSE(files.Stageable(Path("linked.log")));
    EXPECT_FALSE(files.Stageable(Path("link.log")));
    EXPECT_FALSE(files.Stageable(Path("fifo")));
    EXPECT_FALSE(files.Stageable(Path("folder")));
    EXPECT_FALSE(files.Stageable("c:\\dev\\null"));
    if (geteuid() == 0) {
        Put("theirs.log", "x");
        ASSERT_EQ(chown((root_ + "/theirs.log").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(files.Stageable(Path("theirs.log")));
    }
}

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

TEST_F(FileSystemTest, RemoveAndExists) {
    Put("a", "A");
    EXPECT_TRUE(files.Exists(Path("a")));
    EXPECT_FALSE(files.Exists(Path("none")));
    EXPECT_FALSE(files.Exists(Path("none\\deeper")));
    files.Remove(Path("a"));
    EXPECT_FALSE(fs::exists(root_ + "/a"));
    fs::create_directory(root_ + "/folder");
    EXPECT_TRUE(files.Exists(Path("folder")));
}

// The names in the test's folder other than the given ones.
std::vector<std::string> OtherNames(const std::string& folder, const std::set<std::string>& known) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (known.count(name) == 0) names.push_back(name);
    }
    return names;
}

// Until complete the path keeps what it held and the new file beside it is
// its owner's alone; then it replaces the path (a link there included, which
// is replaced, not written through) with the mode of any file made.
TEST_F(FileSystemTest, AStagedFileAppearsWholeInPlaceOfWhatWasThere) {
    Put("victim", "kept");
    fs::create_symlink(root_ + "/victim", root_ + "/out.sql");
    std::unique_ptr<StagedFile> staged = files.Stage(Path("out.sql"));
    staged->Write("caf\xC3\xA9 1");
    staged->Write("\r\n");
    const std::vector<std::string> staging = OtherNames(root_, {"victim", "out.sql"});
    ASSERT_EQ(staging.size(), 1u);
    EXPECT_EQ(staging[0].rfind("out.sql.", 0), 0u) << staging[0];
    EXPECT_EQ(staging[0].size(), std::string("out.sql.01234567.tmp").size()) << staging[0];
    struct stat info {};
    ASSERT_EQ(lstat((root_ + "/" + staging[0]).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Bytes("out.sql"), "kept");

    staged->Complete();
    staged.reset();

    EXPECT_EQ(Bytes("out.sql"), ToCodePage("caf\xC3\xA9 1") + "\r\n");
    EXPECT_EQ(Bytes("victim"), "kept");
    ASSERT_EQ(lstat((root_ + "/out.sql").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(OtherNames(root_, {"victim", "out.sql"}), std::vector<std::string>{});
}

TEST_F(FileSystemTest, AStagedFileLeftIncompleteLeavesNothing) {
    files.Stage(Path("out.sql"))->Write("lost");
    EXPECT_EQ(OtherNames(root_, {}), std::vector<std::string>{});
    try {
        files.Stage(Path("missing\\out.sql"));
        FAIL() << "no failure";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Number, kPathNotFound);
    }
}

// A symbolic link made for a case: at `at`, to `target` (both in the test's
// folder), owned by `owner`.
struct Link {
    const char* at;
    const char* target;
    uid_t owner;
};

struct LinkCase {
    const char* name;
    std::vector<Link> links;
    const char* path;     // what the program is given, in the test's folder
    const char* reached;  // the file the writes land in when followed
    bool followed;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

constexpr uid_t kCaller = 0;
constexpr uid_t kOtherUser = 12345;

class SharedFolderLinkTest : public FileSystemTest, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override {
        if (geteuid() != kCaller) GTEST_SKIP() << "needs root, to give files to another user";
        // Folders everyone may write, one of them another user's own; a
        // folder of the caller's; the files a link could lead to.
        for (const char* shared : {"shared", "others"}) {
            fs::create_directory(root_ + "/" + shared);
            chmod((root_ + "/" + shared).c_str(), 01777);
        }
        ASSERT_EQ(chown((root_ + "/others").c_str(), kOtherUser, kOtherUser), 0);
        fs::create_directory(root_ + "/private");
        fs::create_directory(root_ + "/victims");
        Put("victims/file", "kept");
    }
};

// fs.protected_symlinks' rule, kept whatever the machine's setting (this
// machine's is off): in a folder everyone may write, a link is followed only
// when it is the caller's or the folder owner's, on the way to the file as
// well as at its end, and in a chain of links as well as alone.
TEST_P(SharedFolderLinkTest, AnotherUsersLinkInAFolderEveryoneMayWriteIsNotFollowed) {
    const LinkCase& c = GetParam();
    for (const Link& link : c.links) {
        fs::create_symlink(root_ + "/" + link.target, root_ + "/" + link.at);
        ASSERT_EQ(lchown((root_ + "/" + link.at).c_str(), link.owner, link.owner), 0);
    }
    const std::string path = Path(c.path);
    const std::string before = fs::exists(root_ + "/" + c.reached) ? Bytes(c.reached) : "";
    if (c.followed) {
        files.Append(path, "x");
        EXPECT_EQ(Bytes(c.reached), before + "x");
        EXPECT_EQ(files.Read(path), before + "x");
        return;
    }
    for (void (*act)(FileSystem&, const std::string&) : {+[](FileSystem&f, const std::string&p) { f.Append(p, "x"); },
                                                         +[](FileSystem&f, const std::string&p) { f.Replace(p, "x"); },
                                                         +[](FileSystem&f, const std::string&p) { (void)f.Read(p); }}) {
        try {
            act(files, path);
            ADD_FAILURE() << "no failure";
        } catch (const modTalmerin::Failure& failure) {
            EXPECT_EQ(failure.Number, kPermissionDenied);
            EXPECT_NE(failure.Description.find("made by another user in a folder everyone may write"),
                      std::string::npos)
                << failure.Description;
        }
    }
    EXPECT_EQ(fs::exists(root_ + "/" + c.reached) ? Bytes(c.reached) : "", before);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SharedFolderLinkTest,
    ::testing::Values(LinkCase{"AnotherUsersLinkToAFile",
                               {{"shared/out.log", "victims/file", kOtherUser}},
                               "shared\\out.log",
                               "victims/file",
                               false},
                      LinkCase{"TheCallersOwnLink",
                               {{"shared/out.log", "victims/file", kCaller}},
                               "shared\\out.log",
                               "victims/file",
                               true},
                      LinkCase{"TheFolderOwnersLink",
                               {{"others/out.log", "victims/file", kOtherUser}},
                               "others\\out.log",
                               "victims/file",
                               true},
                      LinkCase{"AnotherUsersLinkInAFolderOfTheCallers",
                               {{"private/out.log", "victims/file", kOtherUser}},
                               "private\\out.log",
                               "victims/file",
                               true},
                      LinkCase{"AnotherUsersLinkToAFolderOnTheWay",
                               {{"shared/logs", "victims", kOtherUser}},
                               "shared\\logs\\new.log",
                               "victims/new.log",
                               false},
                      LinkCase{"AnotherUsersLinkAtTheEndOfAChain",
                               {{"shared/hop", "victims/file", kOtherUser}, {"private/out.log", "shared/hop", kCaller}},
                               "private\\out.log",
                               "victims/file",
                               false},
                      LinkCase{"AChainOfTrustedLinks",
                               {{"shared/hop", "victims", kCaller}, {"private/logs", "shared/hop", kOtherUser}},
                               "private\\logs\\file",
                               "victims/file",
                               true}),
    [](const ::testing::TestParamInfo<LinkCase>& row) { return std::string(row.param.name); });

// Deleting and staging go through the folders as writing does; a link at
// the end is deleted or replaced itself, as always, whoever made it.
TEST_F(SharedFolderLinkTest, DeletingAndStagingGoThroughNoLinkOfAnotherUser) {
    fs::create_symlink(root_ + "/victims", root_ + "/shared/logs");
    ASSERT_EQ(lchown((root_ + "/shared/logs").c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_THROW(files.Remove(Path("shared\\logs\\file")), modTalmerin::Failure);
    EXPECT_THROW(files.Stage(Path("shared\\logs\\file")), modTalmerin::Failure);
    EXPECT_EQ(Bytes("victims/file"), "kept");
    EXPECT_EQ(OtherNames(root_ + "/victims", {"file"}), std::vector<std::string>{});
    files.Remove(Path("shared\\logs"));
    EXPECT_FALSE(fs::exists(root_ + "/shared/logs"));
    EXPECT_TRUE(fs::exists(root_ + "/victims"));
}

// The system's own links, as /dev/stdout leads to, name what no path
// reaches (a pipe here): the system follows them.
TEST_F(FileSystemTest, TheSystemsOwnLinksAreFollowed) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    files.Append("\\proc\\self\\fd\\" + std::to_string(pipe_ends[1]), "through");
    close(pipe_ends[1]);
    char got[16] = {};
    EXPECT_EQ(read(pipe_ends[0], got, sizeof got), 7);
    close(pipe_ends[0]);
    EXPECT_EQ(std::string(got), "through");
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

// A file on the disk is read at any position, from several threads at once,
// and ends where the file does; a FIFO is read only piece by piece.
TEST_F(FileSystemTest, AFileIsReadAtPositionsAndAFifoIsNot) {
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i) bytes += "line " + std::to_string(i) + "\n";
    Put("a.txt", bytes);
    const std::unique_ptr<FileReader> reader = files.OpenReader(Path("a.txt"), FifoOpen::AtOnce);
    ASSERT_TRUE(reader->ReadsAtPositions());
    std::string first(100000, '\0');
    std::string last(100000, '\0');
    std::thread other([&] { EXPECT_EQ(reader->ReadRawAt(&last[0], last.size(), bytes.size() - 5000), 5000u); });
    EXPECT_EQ(reader->ReadRawAt(&first[0], first.size(), 1), first.size());
    other.join();
    EXPECT_EQ(first, bytes.substr(1, first.size()));
    EXPECT_EQ(last.substr(0, 5000), bytes.substr(bytes.size() - 5000));
    EXPECT_EQ(reader->ReadRawAt(&first[0], first.size(), bytes.size() + 1), 0u);
    reader->Close();

    ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0600), 0);
    EXPECT_FALSE(files.OpenReader(Path("fifo"), FifoOpen::AtOnce)->ReadsAtPositions());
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
        // A writer of the test's own until the write is done, so that the
        // reader sees no end of the FIFO before the file system opens it.
        const int keeper = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(keeper, 0);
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
        close(keeper);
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

// The program's own path is a literal path; a failure names it as the
// system shows it, without the prefix that only the program uses.
TEST_F(FileSystemTest, AFailureNamesALiteralPathAsTheSystemKnowsIt) {
    const std::string native = root_ + "/missing/x.scs";
    try {
        files.Append(LiteralPath(native), "1\r\n");
        FAIL() << "no failure";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Description, "Cannot append to '" + native + "': No such file or directory");
    }
}

}  // namespace
}  // namespace platform
