// Benchmarks of the stand-in through the real driver, each side run in turn
// round after round: a login, a simple batch and a catalogue query (each
// a hundred times a run), with the batch as the yardstick of the others;
// then the start to the first login, and 500 sessions at once.
// Run: standin_bench [ROUNDS]   (10 by default)
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/support/paired_runs.h"
#include "tests/support/standin_harness.h"

namespace {

constexpr int kRepeats = 100;

testsupport::Side Repeated(const char* name, const std::function<void()>& once) {
    return {name, [once] {
                return testsupport::TimeInProcess([&] {
                    for (int i = 0; i < kRepeats; ++i) once();
                });
            }};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 10;
    try {
        // One stand-in for the round trips: unixODBC reads the client
        // settings of the first connection for the life of the process.
        testsupport::StandIn server;
        server.applyToCurrentProcess();
        testsupport::ClientSession session(server, "master");
        testsupport::PrintPairedHeader();
        testsupport::MeasurePaired(
            "100 round trips",
            {Repeated("batch",
                      [&] {
                          if (session.execute("select 1").rows.size() != 1) throw std::runtime_error("no row");
                      }),
             Repeated("catalogue",
                      [&] {
                          if (session.execute("select * from sysdatabases where name = 'tempdb'").rows.size() != 1)
                              throw std::runtime_error("no row");
                      }),
             Repeated("login",
                      [&] {
                          if (!testsupport::TryConnect(server.connectionString()).ok)
                              throw std::runtime_error("login failed");
                      })},
            {{"catalogue", "batch"}, {"login", "batch"}}, rounds);
        const testsupport::Side start{"start-and-login", [] {
                                          return testsupport::TimeInProcess([] {
                                              testsupport::StandIn other;
                                              if (!testsupport::TryConnect(other.connectionString()).ok)
                                                  throw std::runtime_error("login failed");
                                          });
                                      }};
        const testsupport::Side sessions{
            "500-sessions", [&] {
                return testsupport::TimeInProcess([&] {
                    std::vector<std::unique_ptr<testsupport::ClientSession>> open;
                    for (int i = 0; i < 500; ++i)
                        open.push_back(std::make_unique<testsupport::ClientSession>(server, "tempdb"));
                    if (session.execute("sp_who").rows.size() < 500) throw std::runtime_error("sessions missing");
                });
            }};
        testsupport::MeasurePaired("start, sessions", {start, sessions}, {}, rounds);
    } catch (const std::exception& e) {
        std::cerr << "standin_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
