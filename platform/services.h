#pragma once

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/process_starter.h"
#include "platform/wait_line.h"

namespace platform {

// The swappable parts of the platform. Current() starts out with this
// system's own implementations; tests put doubles in their place.
struct Services {
    MessageBoxes* boxes;
    Clock* clock;
    ProcessStarter* processes;
    FileSystem* files;
    WaitLine* waitLine;
};

Services& Current();

// Restores the services that were current when it was made.
class ScopedServices {
public:
    ScopedServices() : saved_(Current()) {}
    ~ScopedServices() { Current() = saved_; }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services saved_;
};

}  // namespace platform
