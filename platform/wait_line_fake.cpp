/*
 * Appends one entry per call to `events` while `visible` is set; calls made while hidden leave no
 * trace.
 */
#include "platform/wait_line_fake.h"

namespace platform {

void FakeWaitLine::Show(const std::string& text) {
    if (visible) events.push_back("show: " + text);
}

void FakeWaitLine::Erase() {
    if (visible) events.emplace_back("erase");
}

void FakeWaitLine::Conclude(const std::string& text) {
    if (visible) events.push_back("conclude: " + text);
}

}  // namespace platform
