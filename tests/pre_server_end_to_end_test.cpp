// The built talmerin against the stand-in, with values that cannot make a
// sound run: a size that is no number, an install script that is the query
// tool's own output or the output log, a program folder that the user cannot
// write, a temporary folder that is no folder. Each stops the run before the
// server is reached: an existing database, answered Yes, is neither dropped
// nor replaced. Each run in a private root (tests/talmerin_run.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/standin_harness.h"
#include "tests/talmerin_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ClientSession;
using testsupport::ReadFile;
using testsupport::Windows;

constexpr uid_t kOtherUser = 65534;

const char* const kScript = "create table made (a int)\r\ngo\r\n";

class PreServerRun : public testsupport::TalmerinRun {
protected:
    void SetUp() override {
        TalmerinRun::SetUp();
        if (IsSkipped()) return;
        PrepareAdds();
        testsupport::WriteFile(folder.file("setup.sql"), kScript);
        CreateDatabase("[MyDb]");
        ClientSession admin(server, "MyDb", "admin");
        ASSERT_TRUE(admin.execute("create table old_table (a int)").ok);
    }

    // An add over MyDb with `changes` made to its switches (a switch and its
    // new value).
    std::vector<std::string> Add(const std::vector<std::pair<std::string, std::string>>& changes = {}) const {
        std::vector<std::string> arguments = AddArguments("MyDb", OutputLogPath());
        for (const auto& [name, value] : changes) {
            for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
                if (arguments[i] == name) arguments[i + 1] = value;
            }
        }
        return arguments;
    }

    // Nothing reached the server: the database is as it was, and no
    // statement came after `received`.
    void ExpectUntouched(std::size_t received) {
        EXPECT_EQ(server.statements().size(), received) << "the server was reached";
        ClientSession admin(server, "MyDb", "checker");
        EXPECT_TRUE(admin.execute("select * from old_table").ok) << "the database was dropped";
        EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
        EXPECT_EQ(ReadFile(folder.file("setup.sql")), kScript);
    }
};

// A size that is no whole number is refused with the creation's box and
// line, before the existing database's sessions are listed or it is
// dropped.
TEST_F(PreServerRun, ASizeThatIsNoNumberIsRefusedBeforeTheDrop) {
    for (const auto& [name, value, what] :
         {std::tuple{"/D", "10x", "primary file (/D)"}, std::tuple{"/L", "abc", "log file (/L)"}}) {
        SCOPED_TRACE(name);
        const std::size_t received = server.statements().size();

        const testsupport::ProcessResult result = Run(Add({{name, value}}), "y\n");

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::string told =
            std::string("The size of the ") + what + " is not a whole number from 0 to 2147483647: '" + value + "'";
        EXPECT_EQ(ReadFile(OutputLogPath()), "Create Database Error: " + told + "\r\n");
        EXPECT_NE(result.err.find("Talmerin - Error\n" + told), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("already exists"), std::string::npos) << result.err;
        ExpectUntouched(received);
    }
}

// The install script given as the query tool's own output file, by another
// spelling: refused as a script that cannot be run, before the drop.
TEST_F(PreServerRun, AScriptThatIsTheToolsOutputIsRefusedBeforeTheDrop) {
    testsupport::WriteFile(folder.file("temp/OutputFile.sql"), kScript);
    const std::size_t received = server.statements().size();

    const testsupport::ProcessResult result =
        Run(Add({{"/I", Windows(folder.file("temp")) + "\\.\\OutputFile.sql"}}), "y\n");

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadFile(OutputLogPath()),
              "InitDatabase (Build tables\\triggers\\views..) Error : Unable to run script\r\n");
    EXPECT_NE(result.err.find("Talmerin - Error\nAn error occured - Unable to complete the database setup"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFile(folder.file("temp/OutputFile.sql")), kScript);
    ExpectUntouched(received);
}

// The output log given as the install script, by another spelling or a
// link: refused, and the script is not written.
TEST_F(PreServerRun, AnOutputLogThatIsTheScriptIsRefused) {
    fs::create_symlink(folder.file("setup.sql"), folder.file("link.sql"));
    for (const std::string& output :
         {Windows(folder.path()) + "\\temp\\..\\setup.sql", Windows(folder.file("link.sql"))}) {
        SCOPED_TRACE(output);
        const std::size_t received = server.statements().size();

        const testsupport::ProcessResult result = Run(Add({{"/O", output}}), "y\n");

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.err.find("Talmerin - Error\nThe output file (/O) is the install script (/I). Nothing has "
                                  "been done."),
                  std::string::npos)
            << result.err;
        ExpectUntouched(received);
    }
}

// A user who may not write the program's folder (an installed program run
// by another user): no marker could be made, so nothing is done, for an add
// and for a remove.
TEST_F(PreServerRun, AProgramFolderTheUserCannotWriteStopsTheRun) {
    if (!testsupport::FileExists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv";
    // The other user reaches the test's folder, which only its own user may
    // otherwise enter.
    ASSERT_EQ(chmod(fs::path(folder.path()).parent_path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    const std::string shared = folder.file("shared");
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(chown(folder.file("temp").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(folder.file("setup.sql").c_str(), 0644), 0);
    for (std::vector<std::string> arguments : {Add(), RemoveArguments("MyDb")}) {
        SCOPED_TRACE(arguments[1]);
        *(std::find(arguments.begin(), arguments.end(), "/O") + 1) = Windows(shared + "/out.log");
        arguments.insert(arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", Program()});
        const std::size_t received = server.statements().size();

        const testsupport::ProcessResult result = Run(arguments, "y\n", "/usr/bin/setpriv");

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.err.find("Talmerin - Error\nThe completion marker cannot be made in the folder of this "
                                  "program, so the outcome of this run could not be told. Nothing has been done."),
                  std::string::npos)
            << result.err;
        const std::string log = ReadFile(shared + "/out.log");
        EXPECT_EQ(log.rfind("Completion Marker Error: ", 0), 0U) << log;
        EXPECT_NE(log.find(folder.file("bin/talmerin.scs")), std::string::npos) << log;
        EXPECT_NE(log.find("Permission denied"), std::string::npos) << log;
        ExpectUntouched(received);
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.file("bin"))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"isqlw", "talmerin"}));
}

// A temporary folder that is missing or is a file: the query tool could
// not write its output there, and the add stops before the drop.
TEST_F(PreServerRun, ATemporaryFolderThatIsNoFolderStopsTheAdd) {
    testsupport::WriteFile(folder.file("a-file"), "kept");
    for (const std::string& temp : {Windows(folder.file("missing")), Windows(folder.file("a-file"))}) {
        SCOPED_TRACE(temp);
        const std::size_t received = server.statements().size();

        const testsupport::ProcessResult result = Run(Add({{"/T", temp}}), "y\n");

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.err.find("Talmerin - Error\nThe temporary folder (/T) " + temp +
                                  " is not a folder that this run can write, so the query tool could not write its "
                                  "output there. Nothing has been done."),
                  std::string::npos)
            << result.err;
        const std::string log = ReadFile(OutputLogPath());
        EXPECT_EQ(log.rfind("Temporary Folder Error: " + temp + ": ", 0), 0U) << log;
        EXPECT_EQ(ReadFile(folder.file("a-file")), "kept");
        ExpectUntouched(received);
    }
}

// The closing line of a run stopped by a marker that could not be deleted
// says that the marker is there.
TEST_F(PreServerRun, OnATerminalTheClosingLineTellsOfAnEarlierMarker) {
    fs::create_directory(MarkerPath());
    std::string command = "'" + Program() + "'";
    for (const std::string& argument : RemoveArguments("MyDb")) command += " '" + argument + "'";
    environment["SHELL"] = "/bin/sh";

    const testsupport::ProcessResult result =
        Run({"--quiet", "--return", "--command", command + " </dev/null", "/dev/null"}, "", "/usr/bin/script");

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Talmerin: nothing was done; the completion marker of an earlier run is still there: " +
                              MarkerPath() + "\r\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("no completion marker"), std::string::npos) << result.out;
}

}  // namespace
