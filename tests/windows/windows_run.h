#pragma once

// For the end-to-end tests under wine: the built programs copied into a
// folder of the test's own, as they are installed, started with a command
// line given as it stands, and the stand-in that runs beside the tests.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "tests/support/standin_harness.h"
#include "tests/support/system_boxes.h"

namespace windowsrun {

inline std::string Backslashed(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

class WindowsRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::FileExists(testsupport::TalmerinProgram()) ||
            !testsupport::FileExists(testsupport::QueryToolProgram())) {
            GTEST_SKIP() << "talmerin.exe or isqlw.exe is not built";
        }
        // The server's own folder for databases made without file clauses,
        // and the one the runs name.
        if (!server.dataRoot().empty()) {
            std::filesystem::create_directories(server.serverPath("C:\\var\\opt\\mssql\\data"));
            std::filesystem::create_directories(server.serverPath("C:\\Data"));
        }
        std::filesystem::create_directories(folder.file("bin"));
        std::filesystem::copy_file(testsupport::TalmerinProgram(), folder.file("bin/talmerin.exe"));
    }

    void InstallQueryTool() {
        std::filesystem::copy_file(testsupport::QueryToolProgram(), folder.file("bin/isqlw.exe"));
    }

    std::string Path(const std::string& name) const { return Backslashed(folder.file(name)); }
    std::string MarkerPath() const { return folder.file("bin/talmerin.scs"); }

    // Starts talmerin.exe with the argument text as it stands.
    std::future<testsupport::ProcessResult> Start(const std::string& argumentText) {
        testsupport::ProcessRun run;
        run.argv = {folder.file("bin/talmerin.exe")};
        run.rawArguments = argumentText;
        run.timeoutSeconds = 600;
        return std::async(std::launch::async, testsupport::RunProcess, run);
    }

    // Waits for the run's next box and answers it with `button`; the run
    // ending first fails the test.
    testsupport::SystemBox AnswerBox(std::future<testsupport::ProcessResult>& run, int button) {
        for (;;) {
            if (std::optional<testsupport::SystemBox> box = testsupport::AnswerSystemBox(button)) return *box;
            if (run.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) {
                ADD_FAILURE() << "the run ended with no box";
                return {};
            }
        }
    }

    // Waits for the run to end; a box that comes up meanwhile is a fault of
    // the test's case, answered so that the run can end.
    testsupport::ProcessResult FinishWithoutBoxes(std::future<testsupport::ProcessResult>& run) {
        while (run.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            if (std::optional<testsupport::SystemBox> box = testsupport::AnswerSystemBox(IDNO)) {
                ADD_FAILURE() << "a box came up: " << box->text;
            }
        }
        testsupport::ProcessResult result = run.get();
        EXPECT_EQ(result.exitStatus, 0) << result.err;  // every run ends alike
        return result;
    }

    testsupport::ClientSession::Result Query(const std::string& database, const std::string& sql) {
        testsupport::ClientSession session(server, database, "checker");
        return session.execute(sql);
    }

    bool DatabaseExists(const std::string& name) {
        return !Query("master", "select name from sysdatabases where name = N'" + name + "'").rows.empty();
    }

    testsupport::TempFolder folder;
    testsupport::StandIn server;
};

}  // namespace windowsrun
