#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/process_starter.h"

namespace platform {

struct StartRequest {
    std::string verb;
    std::string file;
    std::string parameters;
    std::int32_t showCommand;
};

// Records every start and answers with a set result, so that a test can act
// as the started program (write its output file) or make the start fail.
class FakeProcessStarter : public ProcessStarter {
public:
    std::int32_t Start(const std::string& verb, const std::string& file, const std::string& parameters,
                       std::int32_t showCommand) override;

    const std::vector<StartRequest>& Requests() const { return requests_; }

    std::int32_t result = 42;  // the shell's answer: started
    // Called for each start after it is recorded; may throw to make the
    // start itself fail.
    std::function<void(const StartRequest&)> onStart;

private:
    std::vector<StartRequest> requests_;
};

}  // namespace platform
