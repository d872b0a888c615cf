// Test fixture of the database work: a stand-in server reached through the
// real ODBC driver, the person at the machine played by FakeMessageBoxes,
// and every file of the run kept inside the test's own folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "db/access/operation_hook.h"
#include "db/folder_files_for_tests.h"
#include "db/server_connection.h"
#include "platform/message_boxes_fake.h"
#include "platform/services.h"
#include "records/completion_marker.h"
#include "tests/support/standin_harness.h"

namespace dbtest {

class DatabaseWork : public testing::Test {
protected:
    DatabaseWork() : files(folder.path(), modTalmerin::CompletionMarkerPath()) {}

    void SetUp() override {
        // The server's own folder for databases made without file clauses.
        if (!server.isReal()) std::filesystem::create_directories(server.serverPath("C:\\var\\opt\\mssql\\data"));
        server.applyToCurrentProcess();
        platform::Current().boxes = &boxes;
        platform::Current().files = &files;
        modTalmerin::RunSettings = modTalmerin::RunSettingsRecord{};
        modTalmerin::RunSettings.OutputFile = folder.file("output.log");
        modTalmerin::RunSettings.UserName = server.login();
        modTalmerin::RunSettings.Password = server.password();
    }

    void TearDown() override {
        dbaccess::SetOperationHook(nullptr);
        modTalmerin::ServerConnection.reset();
        modTalmerin::RunSettings = modTalmerin::RunSettingsRecord{};
    }

    // ServerConnection as the installation session leaves it for the steps.
    void OpenServerConnection() {
        modTalmerin::UseServerConnection().Open(server.connectionString());
        modTalmerin::UseServerConnection().SetCommandTimeout(300);
    }

    // Creates a database of that name, `bracketed` being its name as a
    // delimited identifier, written out by the test itself.
    void CreateDatabaseOnServer(const std::string& bracketed) {
        testsupport::ClientSession admin(server, "master", "admin");
        const auto result = admin.execute("CREATE DATABASE " + bracketed);
        ASSERT_TRUE(result.ok) << result.message;
    }

    // Whether sysdatabases holds the name, `quoted` being it as a literal.
    bool DatabaseOnServer(const std::string& quoted) {
        testsupport::ClientSession admin(server, "master", "admin");
        const auto result = admin.execute("select name from sysdatabases where name = " + quoted);
        EXPECT_TRUE(result.ok) << result.message;
        return !result.rows.empty();
    }

    // The texts the server received from entry `from` of its log on.
    std::vector<std::string> StatementsFrom(std::size_t from) const {
        std::vector<std::string> all = server.statements();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())),
                                        all.end());
    }
    std::size_t StatementCount() const { return server.statements().size(); }

    // The statements the server received since `mark`, compared only where
    // the server keeps a log (the stand-in).
    void ExpectStatementsFrom(std::size_t mark, const std::vector<std::string>& expected) const {
        if (server.isReal()) return;
        EXPECT_EQ(StatementsFrom(mark), expected);
    }

    std::string OutputLog() const { return testsupport::ReadFile(folder.file("output.log")); }
    std::string KillLog() const { return testsupport::ReadFile(folder.file("Talmerin.log")); }
    bool MarkerWritten() const { return testsupport::FileExists(folder.file("completion-marker.scs")); }

    testsupport::TempFolder folder;
    testsupport::StandIn server;
    platform::ScopedServices services;
    platform::FakeMessageBoxes boxes;
    FolderFiles files;
};

}  // namespace dbtest
