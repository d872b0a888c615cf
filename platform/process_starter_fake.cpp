/*
 * Records each start, lets the test act on it, and then settles whether there is a program to hand
 * over.
 */
#include "platform/process_starter_fake.h"

namespace platform {

std::int32_t FakeProcessStarter::Start(const std::string& verb, const std::string& file, const std::string& parameters,
                                       std::int32_t showCommand) {
    // Stays set if onStart throws, so nothing can be taken.
    taken_ = true;
    requests_.push_back({verb, file, parameters, showCommand});
    if (onStart) onStart(requests_.back());
    taken_ = result <= 32;
    return result;
}

std::unique_ptr<StartedProgram> FakeProcessStarter::TakeStartedProgram() {
    if (taken_ || clock == nullptr || !endsAfter) return nullptr;
    taken_ = true;
    return std::make_unique<FakeStartedProgram>(*clock, *endsAfter);
}

}  // namespace platform
