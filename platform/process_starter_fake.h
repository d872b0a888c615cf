#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock_fake.h"
#include "platform/process_starter.h"

namespace platform {

struct StartRequest {
    std::string verb;
    std::string file;
    std::string parameters;
    std::int32_t showCommand;
};

// A started program that ends at a set moment of simulated time.
class FakeStartedProgram : public StartedProgram {
public:
    FakeStartedProgram(FakeClock& clock, std::chrono::milliseconds endsAt) : clock_(clock), endsAt_(endsAt) {}
    bool WaitForEnd(std::chrono::milliseconds timeout) override {
        if (ended_) return true;
        // A look, not a pause: no simulated time passes.
        if (timeout.count() == 0) return clock_.Elapsed() >= endsAt_;
        return clock_.SleepUntilEvent(timeout, endsAt_);
    }
    int EndingSignal() const override { return 0; }
    // Ends it then and there, unless `endable` is false.
    bool End() override {
        ++ends;
        if (endable) ended_ = true;
        return ended_ || clock_.Elapsed() >= endsAt_;
    }

    bool endable = true;
    int ends = 0;  // the calls of End

private:
    FakeClock& clock_;
    std::chrono::milliseconds endsAt_;
    bool ended_ = false;
};

// Records every start and answers with a set result, so that a test can act
// as the started program (write its output file) or make the start fail.
class FakeProcessStarter : public ProcessStarter {
public:
    std::int32_t Start(const std::string& verb, const std::string& file, const std::string& parameters,
                       std::int32_t showCommand) override;
    std::unique_ptr<StartedProgram> TakeStartedProgram() override;

    // A started program can be waited for, and ends `endsAfter` into the
    // simulated time of `clock` (counted from the clock's start), when both
    // are set; otherwise there is none, as for a document the shell gave to
    // a program already running.
    FakeClock* clock = nullptr;
    std::optional<std::chrono::milliseconds> endsAfter;

    const std::vector<StartRequest>& Requests() const { return requests_; }

    std::int32_t result = 42;  // the shell's answer: started
    // Called for each start after it is recorded; may throw to make the
    // start itself fail.
    std::function<void(const StartRequest&)> onStart;

private:
    std::vector<StartRequest> requests_;
    bool taken_ = true;
};

}  // namespace platform
