#pragma once

#include <string>
#include <vector>

#include "platform/wait_line.h"

namespace platform {

// A wait line that records what a person at a terminal would have seen:
// "show: <text>", "erase" and "conclude: <text>", in order. Hidden unless `visible` is set.
class FakeWaitLine : public WaitLine {
public:
    bool Visible() const override { return visible; }
    void Show(const std::string& text) override;
    void Erase() override;
    void Conclude(const std::string& text) override;

    bool visible = false;
    std::vector<std::string> events;
};

}  // namespace platform
