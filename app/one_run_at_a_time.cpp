#include "app/one_run_at_a_time.h"

#include "platform/services.h"

namespace modTalmerin {

const char* const kAnotherRunText = "Another run of this program is in progress. Nothing has been done.";

const char* const kRunLockFailedText =
    "Whether another run of this program is in progress cannot be told, so nothing has been done: ";

bool OneRunAtATime(const TakeRunLockFunction& take) {
    try {
        std::string why;
        switch (take(why)) {
            case platform::RunLock::Taken: return true;
            case platform::RunLock::HeldByAnotherRun:
                platform::Current().boxes->Show(kAnotherRunText, platform::BoxStyle::Error);
                return false;
            case platform::RunLock::CannotBeTaken:
                platform::Current().boxes->Show(kRunLockFailedText + why, platform::BoxStyle::Error);
                return false;
        }
    } catch (...) {
        // The box could not be shown: the run does nothing, as after it.
    }
    return false;
}

}  // namespace modTalmerin
