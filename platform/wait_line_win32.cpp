#include "platform/wait_line.h"

namespace platform {

namespace {

// The program has no console on Windows: no one could see a status line.
class NoWaitLine : public WaitLine {
public:
    bool Visible() const override { return false; }
    void Show(const std::string&) override {}
    void Erase() override {}
    void Conclude(const std::string&) override {}
};

}  // namespace

WaitLine& SystemWaitLine() {
    static NoWaitLine line;
    return line;
}

}  // namespace platform
