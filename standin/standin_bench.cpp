// Benchmarks of the stand-in through the real driver: start to first login,
// one login, one simple batch, 500 sessions at once.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tests/support/standin_harness.h"

namespace {

// Each iteration builds a new server, so the time covers its start and the first connection to it.
void StartAndFirstLogin(benchmark::State& state) {
    for (auto _ : state) {
        testsupport::StandIn server;
        server.applyToCurrentProcess();
        const auto r = testsupport::TryConnect(server.connectionString());
        if (!r.ok) state.SkipWithError("login failed");
        // Stopping the server is kept out of the measured time.
        state.PauseTiming();
        server.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(StartAndFirstLogin)->Unit(benchmark::kMillisecond);

void Login(benchmark::State& state) {
    // The server is started once, before the loop, so only the connection attempts are timed.
    testsupport::StandIn server;
    server.applyToCurrentProcess();
    for (auto _ : state) {
        if (!testsupport::TryConnect(server.connectionString()).ok) state.SkipWithError("login failed");
    }
}
BENCHMARK(Login)->Unit(benchmark::kMicrosecond);

void SimpleBatch(benchmark::State& state) {
    testsupport::StandIn server;
    // The session is opened before the loop, so the login is not part of the batch time.
    testsupport::ClientSession session(server, "master");
    for (auto _ : state) {
        if (session.execute("select 1").rows.size() != 1) state.SkipWithError("no row");
    }
}
BENCHMARK(SimpleBatch)->Unit(benchmark::kMicrosecond);

// Like SimpleBatch, but the statement also has to read a system table and filter it by name.
void CatalogueQuery(benchmark::State& state) {
    testsupport::StandIn server;
    testsupport::ClientSession session(server, "master");
    for (auto _ : state) {
        if (session.execute("select * from sysdatabases where name = 'tempdb'").rows.size() != 1)
            state.SkipWithError("no row");
    }
}
BENCHMARK(CatalogueQuery)->Unit(benchmark::kMicrosecond);

void FiveHundredSessions(benchmark::State& state) {
    testsupport::StandIn server;
    testsupport::ClientSession admin(server, "master");
    for (auto _ : state) {
        // Declared inside the loop, so the sessions are also destroyed within each iteration, and
        // that time counts too.
        std::vector<std::unique_ptr<testsupport::ClientSession>> sessions;
        for (int i = 0; i < 500; ++i)
            sessions.push_back(std::make_unique<testsupport::ClientSession>(server, "tempdb"));
        // Runs while the vector still holds all its sessions. The check is for at least 500 rows
        // because other sessions, such as admin, may be listed as well.
        if (admin.execute("sp_who").rows.size() < 500) state.SkipWithError("sessions missing");
    }
}
// The count is fixed at three, or 1500 logins in all, instead of letting the library choose it.
BENCHMARK(FiveHundredSessions)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
