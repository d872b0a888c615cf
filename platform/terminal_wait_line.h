#pragma once

#include <cstddef>

#include "platform/wait_line.h"

namespace platform {

// The wait line on a terminal (POSIX): written to `output` in the terminal's
// charset, only while `output` is a terminal. A carriage return and blanks
// rewrite and erase it, so it needs nothing of the terminal's type; it is cut
// to the terminal's width so that it never wraps onto a second row.
class TerminalWaitLine : public WaitLine {
public:
    explicit TerminalWaitLine(int output) : output_(output) {}
    bool Visible() const override;
    void Show(const std::string& text) override;
    void Erase() override;

private:
    std::size_t Columns() const;
    void Write(const std::string& bytes) const;

    int output_;
    std::size_t drawn_ = 0;  // characters on the row since the last erase
};

}  // namespace platform
