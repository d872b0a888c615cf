// The README's unattended Windows example (its "bat" block), read from the
// README as it stands and run as a batch file through cmd.exe against the
// stand-in beside the tests: twice, the second run dropping the database the
// first one made, with no box coming up. Only the login is the test's own
// (the example's "/U sa" and "TALMERIN_PASSWORD=zq" become the server's), and
// the folders and the install script that the README says must be there.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/wide_text_win32.h"
#include "tests/windows/windows_run.h"

namespace windowsrun {
namespace {

namespace fs = std::filesystem;

// The first "bat" block of the README, its lines ended by CR LF as a batch
// file's are.
std::string BatchExample() {
    std::istringstream readme(testsupport::ReadFile(std::string(TALMERIN_SOURCE_DIR) + "/README.md"));
    std::string batch;
    bool inside = false;
    for (std::string line; std::getline(readme, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inside) {
            inside = line == "```bat";
        } else if (line.rfind("```", 0) == 0) {
            return batch;
        } else {
            batch += line + "\r\n";
        }
    }
    return "";
}

// The example with the server's login in place of the user's.
std::string WithLogin(std::string batch, const std::string& login, const std::string& password) {
    for (const auto& [given, own] : {std::pair<std::string, std::string>{" /U sa ", " /U " + login + " "},
                                     {"TALMERIN_PASSWORD=zq\r\n", "TALMERIN_PASSWORD=" + password + "\r\n"}}) {
        const std::size_t at = batch.find(given);
        if (at == std::string::npos) {
            ADD_FAILURE() << "the example has no \"" << given << "\"";
            continue;
        }
        batch.replace(at, given.size(), own);
    }
    return batch;
}

class UnattendedExampleRun : public WindowsRun {};

TEST_F(UnattendedExampleRun, TheReadmesBatchFileInstallsAndReinstallsWithoutABox) {
    InstallQueryTool();
    const std::string batch = BatchExample();
    ASSERT_NE(batch.find("talmerin /C a "), std::string::npos) << "the README's batch example:\n" << batch;
    const std::string current = Path("current");
    fs::create_directories(current);
    // What the README says must be there; C:\Temp and C:\MyFolder are the
    // test's own unless they are there already.
    for (const fs::path& needed : {fs::path("C:\\Temp"), fs::path(server.serverPath("C:\\MyFolder"))}) {
        fs::create_directories(needed);
    }
    testsupport::WriteFile(current + "\\InputFile.sql", "CREATE TABLE Customers (Id int)\r\nGO\r\n");
    testsupport::WriteFile(current + "\\unattended.cmd", WithLogin(batch, server.login(), server.password()));
    if (DatabaseExists("MyDatabase")) Query("master", "DROP DATABASE [MyDatabase]");

    for (const char* round : {"install", "reinstall"}) {
        SCOPED_TRACE(round);
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        testsupport::ProcessRun run;
        run.argv = {platform::Utf8(system) + "\\cmd.exe"};
        run.rawArguments = "/c unattended.cmd";
        run.workingFolder = current;
        const char* path = std::getenv("PATH");
        run.environment["PATH"] = Path("bin") + (path == nullptr ? "" : ";" + std::string(path));
        run.timeoutSeconds = 600;
        auto started = std::async(std::launch::async, testsupport::RunProcess, run);
        const testsupport::ProcessResult result = FinishWithoutBoxes(started);

        EXPECT_NE(result.out.find("MyDatabase is installed"), std::string::npos) << result.out << result.err;
        EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
        EXPECT_TRUE(Query("MyDatabase", "SELECT * FROM Customers").ok);
    }
    EXPECT_NE(testsupport::ReadFile(current + "\\boxes.log").find("Answered: Yes"), std::string::npos)
        << "the reinstall's drop question";
    Query("master", "DROP DATABASE [MyDatabase]");
}

}  // namespace
}  // namespace windowsrun
