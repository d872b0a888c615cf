// The whole remove of a database that many sessions use (500 is the figure
// of interest; 100 and 1000 show how it grows): open, find, list the
// sessions, end each, drop, mark completed. Beside it, its anchor: the same
// sp_who, KILLs and DROP DATABASE sent by one plain client session. The two
// run in turn, round after round, each on a database made anew with its
// sessions (unmeasured). Run: db_bench [ROUNDS]   (5 by default)
//
// One stand-in serves every case: unixODBC reads the client settings of the
// first connection for the life of the process, and a later stand-in's
// folder would not be the one it reads.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "db/folder_files_for_tests.h"
#include "db/installation_session.h"
#include "platform/message_boxes_fake.h"
#include "platform/services.h"
#include "records/completion_marker.h"
#include "tests/support/paired_runs.h"
#include "tests/support/standin_harness.h"

namespace {

// The database made anew, with that many sessions in it; they end when the
// returned list goes.
std::vector<std::unique_ptr<testsupport::ClientSession>> BusyDatabase(testsupport::StandIn& server,
                                                                      testsupport::ClientSession& admin,
                                                                      std::size_t sessions) {
    if (!admin.execute("CREATE DATABASE [Busy]").ok) throw std::runtime_error("cannot create the database");
    std::vector<std::unique_ptr<testsupport::ClientSession>> users;
    for (std::size_t i = 0; i < sessions; ++i)
        users.push_back(std::make_unique<testsupport::ClientSession>(server, "Busy", "host"));
    return users;
}

bool Gone(testsupport::ClientSession& admin) {
    return admin.execute("select name from sysdatabases where name = 'Busy'").rows.empty();
}

// What the remove sends, from one plain session: the list, a KILL for each
// session in the database, the drop.
void RemoveDirectly(testsupport::ClientSession& admin) {
    const testsupport::ClientSession::Result who = admin.execute("sp_who");
    const auto column =
        static_cast<std::size_t>(std::find(who.columns.begin(), who.columns.end(), "dbname") - who.columns.begin());
    if (column == who.columns.size()) throw std::runtime_error("sp_who names no database");
    for (const std::vector<std::string>& row : who.rows) {
        if (row[column] == "Busy" && !admin.execute("KILL " + row[0]).ok)
            throw std::runtime_error("the anchor's KILL failed");
    }
    if (!admin.execute("DROP DATABASE [Busy]").ok) throw std::runtime_error("the anchor's drop failed");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 5;
    try {
        testsupport::TempFolder folder("talmerin-bench");
        testsupport::StandIn server;
        // The server's own folder for databases made without file clauses.
        if (!server.isReal()) std::filesystem::create_directories(server.serverPath("C:\\var\\opt\\mssql\\data"));
        server.applyToCurrentProcess();
        testsupport::ClientSession admin(server, "master", "admin");
        platform::ScopedServices services;
        platform::FakeMessageBoxes boxes;
        dbtest::FolderFiles files(folder.path(), modTalmerin::CompletionMarkerPath());
        platform::Current().boxes = &boxes;
        platform::Current().files = &files;
        modTalmerin::RunSettings.OutputFile = folder.file("output.log");
        modTalmerin::RunSettings.DatabaseName = "Busy";
        modTalmerin::RunSettings.UserName = server.login();
        modTalmerin::RunSettings.Password = server.password();

        testsupport::PrintPairedHeader();
        for (const std::size_t sessions : {100u, 500u, 1000u}) {
            const testsupport::Side remove{"remove", [&] {
                                               auto users = BusyDatabase(server, admin, sessions);
                                               const testsupport::RunFigures figures = testsupport::TimeInProcess(
                                                   [] { modTalmerin::RunInstallation("r"); });
                                               users.clear();
                                               if (!boxes.Shown().empty() || !Gone(admin))
                                                   throw std::runtime_error("the remove failed");
                                               return figures;
                                           }};
            const testsupport::Side anchor{"anchor", [&] {
                                               auto users = BusyDatabase(server, admin, sessions);
                                               const testsupport::RunFigures figures =
                                                   testsupport::TimeInProcess([&] { RemoveDirectly(admin); });
                                               users.clear();
                                               if (!Gone(admin)) throw std::runtime_error("the anchor failed");
                                               return figures;
                                           }};
            testsupport::MeasurePaired(std::to_string(sessions) + " sessions", {anchor, remove}, {{"remove", "anchor"}},
                                       rounds);
        }
    } catch (const std::exception& e) {
        std::cerr << "db_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
