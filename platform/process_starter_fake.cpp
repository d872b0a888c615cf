#include "platform/process_starter_fake.h"

namespace platform {

std::int32_t FakeProcessStarter::Start(const std::string& verb, const std::string& file, const std::string& parameters,
                                       std::int32_t showCommand) {
    requests_.push_back({verb, file, parameters, showCommand});
    if (onStart) onStart(requests_.back());
    return result;
}

}  // namespace platform
