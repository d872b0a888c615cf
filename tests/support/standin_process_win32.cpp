#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/standin_harness.h"
#include "tests/support/standin_process.h"

namespace testsupport {

// The stand-in is a Linux program, and the driver under wine reads only the
// environment that wine was started with: the test script starts one and
// hands it over as a real server.
StandInProcess::StandInProcess(const std::vector<std::string>&, const std::string&) {
    throw std::runtime_error(
        "the Windows tests start no stand-in: run them with TALMERIN_TEST_SERVER_PORT and the client settings "
        "exported before wine starts (scripts/test does)");
}

bool StandInProcess::Exited() { return true; }

void StandInProcess::Stop() {}

// Settings made from inside a Windows process do not reach the driver, so
// they can only be checked.
void StandIn::applyToCurrentProcess() const {
    const char* port = std::getenv("TDSPORT");
    if (port == nullptr || std::to_string(this->port()) != port) {
        throw std::runtime_error("TDSPORT must name the server's port before wine starts");
    }
}

}  // namespace testsupport
