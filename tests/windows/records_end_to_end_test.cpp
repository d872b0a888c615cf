// talmerin.exe under wine and its record files: a program folder whose name
// the ANSI code page cannot hold, a marker of an earlier run that is
// read-only or cannot be deleted at all, an output log that names a record
// of the program's own, and an output log beyond MAX_PATH.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/entry.h"
#include "platform/wide_text_win32.h"
#include "tests/windows/other_process.h"
#include "tests/windows/windows_run.h"

namespace windowsrun {
namespace {

namespace fs = std::filesystem;
using testsupport::SystemBox;

// A path of any name or length, as the system takes it.
fs::path Wide(const std::string& path) { return fs::path(platform::Wide("\\\\?\\" + Backslashed(path))); }

std::string Bytes(const std::string& path) {
    std::ifstream in(Wide(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class RecordsRun : public WindowsRun {
protected:
    void SetUp() override {
        WindowsRun::SetUp();
        if (!IsSkipped() && DatabaseExists("My Db")) Query("master", "DROP DATABASE [My Db]");
    }
    std::string RemoveCommand(const std::string& password, const std::string& outputLog) const {
        return "/C r /T " + Path("") + " /O " + outputLog + " /N Nowhere Db /U " + server.login() + " /W " + password;
    }
    // Runs to its end, each box answered OK; what the boxes were.
    std::vector<SystemBox> Boxes(std::future<testsupport::ProcessResult>& run) {
        std::vector<SystemBox> boxes;
        while (run.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            if (std::optional<SystemBox> box = testsupport::AnswerSystemBox(IDOK)) boxes.push_back(*box);
        }
        EXPECT_EQ(run.get().exitStatus, 0);
        return boxes;
    }
};

// The marker and the query tool beside a program whose folder's name no
// 8-bit code page holds: the add runs its script and marks.
TEST_F(RecordsRun, AProgramInAFolderOutsideTheCodePageRunsItsScriptAndMarks) {
    const std::string bin = folder.file("bin \xCE\xA9 \xE6\x97\xA5");
    fs::create_directories(Wide(bin));
    fs::copy_file(testsupport::TalmerinProgram(), Wide(bin + "/talmerin.exe"));
    fs::copy_file(testsupport::QueryToolProgram(), Wide(bin + "/isqlw.exe"));
    testsupport::WriteFile(folder.file("setup.sql"), "create table items (id int)\r\ngo\r\n");
    const std::string program = Backslashed(bin + "/talmerin.exe");
    const std::string command = "\"" + program + "\" /C a /T " + Path("") + " /I " + Path("setup.sql") + " /O " +
                                Path("setup.log") + " /N My Db /P C:\\Data /D 10 /L 5 /U " + server.login() + " /W " +
                                server.password();

    OtherProcess run(program, platform::Wide(command));
    while (!run.Ended(20)) {
        if (std::optional<SystemBox> box = testsupport::AnswerSystemBox(IDOK)) ADD_FAILURE() << box->text;
    }

    EXPECT_EQ(Bytes(bin + "/talmerin.scs"), "1\r\n");
    EXPECT_EQ(testsupport::ReadFile(folder.file("setup.log")), "\r\n");
    EXPECT_TRUE(Query("My Db", "select id from items").ok);
}

// The marker is the program's own: a read-only one of an earlier run goes,
// so that a failed run is not read as completed.
TEST_F(RecordsRun, AReadOnlyMarkerOfAnEarlierRunIsDeleted) {
    testsupport::WriteFile(MarkerPath(), "1\r\n");
    ASSERT_NE(SetFileAttributesW(Wide(MarkerPath()).c_str(), FILE_ATTRIBUTE_READONLY), 0);

    auto run = Start(RemoveCommand("wrong", Path("setup.log")));
    const std::vector<SystemBox> boxes = Boxes(run);

    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_NE(boxes[0].text.find("Login failed"), std::string::npos) << boxes[0].text;
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_EQ(testsupport::ReadFile(folder.file("setup.log")).rfind("Open Connection Error: ", 0), 0U);
}

// The attribute belongs to the file, which another name shares: it stays,
// and so does the marker, which stops the run.
TEST_F(RecordsRun, AReadOnlyMarkerThatIsAHardLinkToAnotherFileStays) {
    const std::string precious = folder.file("bin/precious.txt");
    testsupport::WriteFile(precious, "1\r\n");
    ASSERT_NE(SetFileAttributesW(Wide(precious).c_str(), FILE_ATTRIBUTE_READONLY), 0);
    ASSERT_NE(CreateHardLinkW(Wide(MarkerPath()).c_str(), Wide(precious).c_str(), nullptr), 0);

    auto run = Start(RemoveCommand(server.password(), Path("setup.log")));
    const std::vector<SystemBox> boxes = Boxes(run);

    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].text, modTalmerin::kMarkerRemainsText);
    EXPECT_NE(GetFileAttributesW(Wide(precious).c_str()) & FILE_ATTRIBUTE_READONLY, 0U);
    EXPECT_TRUE(testsupport::FileExists(MarkerPath()));
    SetFileAttributesW(Wide(precious).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(RecordsRun, AMarkerThatCannotBeDeletedStopsTheRunBeforeTheServer) {
    fs::create_directories(Wide(MarkerPath() + "/in the way"));

    auto run = Start(RemoveCommand(server.password(), Path("setup.log")));
    const std::vector<SystemBox> boxes = Boxes(run);

    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].text, modTalmerin::kMarkerRemainsText);
    const std::string log = testsupport::ReadFile(folder.file("setup.log"));
    EXPECT_EQ(log.rfind(std::string(modTalmerin::kMarkerRemainsLogPrefix) + "Cannot delete '", 0), 0U) << log;
    EXPECT_NE(log.find("talmerin.scs': a folder stands there\r\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_directory(Wide(MarkerPath())));
}

// By any spelling of its name, in the device namespace or as a stream.
TEST_F(RecordsRun, AnOutputLogThatIsTheMarkerOrTheKillLogIsRefused) {
    for (const std::string& output : {Path("bin\\TALMERIN.SCS"), Path("bin\\..\\bin\\talmerin.scs"),
                                      std::string("C:\\TALMERIN.LOG"), "\\\\.\\" + Path("bin\\talmerin.scs"),
                                      std::string("\\\\.\\C:\\Talmerin.log"), Path("bin\\talmerin.scs::$DATA")}) {
        auto run = Start(RemoveCommand(server.password(), output));
        const std::vector<SystemBox> boxes = Boxes(run);

        ASSERT_EQ(boxes.size(), 1U) << output;
        EXPECT_EQ(boxes[0].text, modTalmerin::kOutputLogIsARecordText);
        EXPECT_FALSE(testsupport::FileExists(MarkerPath())) << output;
    }
}

// A device is no record: the failure's line goes to it, and the run is not
// refused.
TEST_F(RecordsRun, AnOutputLogThatIsTheNullDeviceIsWritten) {
    auto run = Start(RemoveCommand("wrong", "\\\\.\\NUL"));
    const std::vector<SystemBox> boxes = Boxes(run);

    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_NE(boxes[0].text.find("Login failed"), std::string::npos) << boxes[0].text;
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

// An output log beyond MAX_PATH, given with the literal prefix or without
// it, as far as the system allows such paths (wine does).
TEST_F(RecordsRun, AnOutputLogBeyondMaxPathIsWritten) {
    std::string deep = Path("");
    while (deep.size() < MAX_PATH + 20) deep += std::string(50, 'd') + "\\";
    fs::create_directories(Wide(deep));
    for (const std::string& output : {"\\\\?\\" + deep + "literal.log", deep + "plain.log"}) {
        auto run = Start(RemoveCommand("wrong", output));
        const std::vector<SystemBox> boxes = Boxes(run);

        EXPECT_EQ(boxes.size(), 1U) << output;
        const std::string log = Bytes(output.substr(output.rfind("\\\\?\\", 0) == 0 ? 4 : 0));
        EXPECT_EQ(log.rfind("Open Connection Error: ", 0), 0U) << output << ": " << log;
    }
}

}  // namespace
}  // namespace windowsrun
