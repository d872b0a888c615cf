#include "platform/services.h"

namespace platform {

Services& Current() {
    static Services services{&SystemMessageBoxes(), &SystemClock(), &SystemProcessStarter(), &SystemFileSystem(),
                             &SystemWaitLine()};
    return services;
}

}  // namespace platform
