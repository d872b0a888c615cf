// A whole run of the tool in this process, against the stand-in through
// the real driver: over a database with two sessions in it, the person at
// the machine answering Yes, the query tool played by a fake that writes its
// output at once and ends, and the minutes of waiting in simulated time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "common/run_settings.h"
#include "db/access/operation_hook.h"
#include "db/folder_files_for_tests.h"
#include "db/server_connection.h"
#include "platform/clock_fake.h"
#include "platform/message_boxes_fake.h"
#include "platform/process_starter_fake.h"
#include "platform/services.h"
#include "platform/wait_line_fake.h"
#include "records/completion_marker.h"
#include "tests/support/standin_harness.h"

namespace apptest {

inline const std::string kEarlierLog = "What an earlier run wrote\r\n";
inline const std::string kDatabase = "FaultDb";
inline constexpr int kFirstUserSession = 51;  // below: the server's own

// What a run leaves behind.
struct Outcome {
    bool marker = false;
    std::string log;
    std::vector<std::string> boxes;
    std::vector<std::string> statements;  // those the run's own session sent
    bool released = true;
    std::size_t pauses = 0;
};

inline void ExpectSame(const Outcome& actual, const Outcome& expected) {
    EXPECT_EQ(actual.marker, expected.marker);
    EXPECT_EQ(actual.log, expected.log);
    EXPECT_EQ(actual.boxes, expected.boxes);
    EXPECT_EQ(actual.statements, expected.statements);
    EXPECT_EQ(actual.released, expected.released);
    EXPECT_EQ(actual.pauses, expected.pauses);
}

class WholeRun : public testing::Test {
protected:
    void SetUp() override {
        TALMERIN_SKIP_UNLESS_STANDIN();  // its statement log and faults
        server.applyToCurrentProcess();
        std::filesystem::create_directories(server.serverPath("C:\\Data"));
        // The server's own folder, for the database made without file clauses.
        std::filesystem::create_directories(server.serverPath("C:\\var\\opt\\mssql\\data"));
        std::filesystem::create_directories(folder.file("Temp"));
        admin_ = std::make_unique<testsupport::ClientSession>(server, "master", "admin");
    }
    void TearDown() override {
        dbaccess::SetOperationHook(nullptr);
        modTalmerin::ServerConnection.reset();
        modTalmerin::RunSettings = modTalmerin::RunSettingsRecord{};
    }

    std::string Arguments(const std::string& choice) const {
        return "/C " + choice + " /T C:\\Temp /I C:\\install.sql /O C:\\output.log /N " + kDatabase +
               " /P C:\\Data /D 10 /L 5 /U " + server.login() + " /W " + server.password();
    }

    // The tool's run itself.
    virtual void RunTool(const std::string& arguments) { modTalmerin::Main(arguments); }

    // One run of the tool over the database with two sessions in it, and an
    // output file of the query tool left from an earlier run.
    Outcome Run(const std::string& choice) {
        testsupport::ClientSession& admin = *admin_;
        WaitForEarlierSessionsToGo(admin);
        if (!admin.execute("select name from sysdatabases where name = '" + kDatabase + "'").rows.empty()) {
            const auto dropped = admin.execute("DROP DATABASE [" + kDatabase + "]");
            EXPECT_TRUE(dropped.ok) << dropped.message;
        }
        EXPECT_TRUE(admin.execute("CREATE DATABASE [" + kDatabase + "]").ok);
        testsupport::ClientSession first(server, kDatabase, "first"), second(server, kDatabase, "second");
        sessionIds = {first.spid(), second.spid()};
        const std::set<int> others = {admin.spid(), first.spid(), second.spid()};
        server.setFaults(faults);
        testsupport::WriteFile(folder.file("output.log"), kEarlierLog);
        testsupport::WriteFile(ToolOutput(), "Msg 1, left from an earlier run >");
        std::filesystem::remove(folder.file("completion-marker.scs"));
        const std::size_t mark = server.statementLog().size();
        if (stopServer) server.stop();

        platform::ScopedServices services;
        platform::FakeMessageBoxes boxes;
        boxes.AnswerNext(platform::BoxAnswer::Yes);
        platform::FakeClock clock;
        platform::FakeProcessStarter processes;
        processes.clock = &clock;
        processes.endsAfter = toolEnds;
        clock.onSleep = onSleep;
        processes.onStart = [this](const platform::StartRequest&) {
            if (toolWrites) testsupport::WriteFile(ToolOutput(), toolOutput);
        };
        dbtest::FolderFiles files(folder.path(), modTalmerin::CompletionMarkerPath());
        platform::FakeWaitLine waitLine;  // no one watching
        platform::Current() = platform::Services{&boxes, &clock, &processes, &files, &waitLine};
        modTalmerin::RunSettings = modTalmerin::RunSettingsRecord{};
        RunTool(Arguments(choice));

        Outcome o;
        o.marker = testsupport::FileExists(folder.file("completion-marker.scs"));
        o.log = testsupport::ReadFile(folder.file("output.log"));
        for (const platform::ShownBox& box : boxes.Shown()) o.boxes.push_back(box.text);
        if (server.running()) {
            const std::vector<testsupport::LoggedStatement> log = server.statementLog();
            for (std::size_t k = mark; k < log.size(); ++k) {
                if (others.count(log[k].spid) == 0) o.statements.push_back(log[k].text);
            }
        }
        o.released = modTalmerin::ServerConnection == nullptr;
        modTalmerin::ServerConnection.reset();  // what the end of the process does
        o.pauses = clock.Sleeps().size();
        elapsed = clock.Elapsed();
        return o;
    }

    // Sessions of an earlier run leave the server's list a moment after they
    // close. Each run starts from the same list (and so the same session
    // ids), so that its operations are those of every other run.
    void WaitForEarlierSessionsToGo(testsupport::ClientSession& admin) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const auto list = admin.execute("sp_who");
            std::size_t spid = 0;
            for (std::size_t c = 0; c < list.columns.size(); ++c) {
                if (list.columns[c] == "spid") spid = c;
            }
            bool others = false;
            for (const std::vector<std::string>& row : list.rows) {
                const int id = std::stoi(row[spid]);
                others = others || (id >= kFirstUserSession && id != admin.spid());
            }
            if (!others) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "sessions of an earlier run are still there";
    }

    std::string ToolOutput() const { return folder.file("Temp/OutputFile.sql"); }

    testsupport::TempFolder folder;
    testsupport::StandIn server;
    std::vector<std::string> faults;           // the stand-in's rules while the tool runs
    bool stopServer = false;                   // no server while the tool runs
    bool toolWrites = true;                    // the query tool writes its output...
    std::string toolOutput = "1> 2> 1> \r\n";  // ...this one, a clean script's
    std::optional<std::chrono::milliseconds> toolEnds =
        std::chrono::milliseconds(0);                        // ...and ends then; or never seen
    std::function<void(std::chrono::milliseconds)> onSleep;  // what happens meanwhile
    std::chrono::milliseconds elapsed{0};                    // simulated time of the last run
    std::unique_ptr<testsupport::ClientSession> admin_;      // the test's own, kept through every run
    std::vector<int> sessionIds;                             // the two sessions in the database, last run
};

}  // namespace apptest
