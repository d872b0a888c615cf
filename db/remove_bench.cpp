// The whole remove of a database that many sessions use (500 is the figure
// of interest; 100 and 1000 show how it grows): open, find, list the
// sessions, end each, drop, mark completed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/run_settings.h"
#include "db/folder_files_for_tests.h"
#include "db/installation_session.h"
#include "platform/message_boxes_fake.h"
#include "platform/services.h"
#include "records/completion_marker.h"
#include "tests/support/standin_harness.h"

namespace {

void RemoveWithSessions(benchmark::State& state) {
    testsupport::TempFolder folder("talmerin-bench");
    testsupport::StandIn server;
    // The server's own folder for databases made without file clauses.
    if (!server.isReal()) std::filesystem::create_directories(server.serverPath("C:\\var\\opt\\mssql\\data"));
    server.applyToCurrentProcess();
    platform::ScopedServices services;
    platform::FakeMessageBoxes boxes;
    dbtest::FolderFiles files(folder.path(), modTalmerin::CompletionMarkerPath());
    platform::Current().boxes = &boxes;
    platform::Current().files = &files;
    modTalmerin::RunSettings.OutputFile = folder.file("output.log");
    modTalmerin::RunSettings.DatabaseName = "Busy";
    modTalmerin::RunSettings.UserName = server.login();
    modTalmerin::RunSettings.Password = server.password();

    for (auto _ : state) {
        state.PauseTiming();
        // A failure skips the run instead of throwing, so that the stand-in
        // and the folders are still cleaned up.
        testsupport::ClientSession admin(server, "master", "admin");
        if (!admin.execute("CREATE DATABASE [Busy]").ok) {
            state.SkipWithError("cannot create the database");
            break;
        }
        std::vector<std::unique_ptr<testsupport::ClientSession>> users;
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            users.push_back(std::make_unique<testsupport::ClientSession>(server, "Busy", "host"));
        }
        state.ResumeTiming();

        modTalmerin::RunInstallation("r");

        state.PauseTiming();
        users.clear();
        const bool gone = admin.execute("select name from sysdatabases where name = 'Busy'").rows.empty();
        if (!boxes.Shown().empty() || !gone) {
            state.SkipWithError("the remove failed");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["per_session"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(RemoveWithSessions)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
