#pragma once

#include <cstddef>

#include "platform/wait_line.h"

namespace platform {

// The wait line on a terminal (POSIX): written to `output` in the terminal's
// charset, only while `output` is a terminal. The line is cut to the
// terminal's width in screen columns, read afresh at each redraw, and the cursor rests at its
// end. A redraw or an erase goes back to the line's start and clears from
// there to the end of the screen; after a window was made narrower it first
// goes up the rows that a terminal which rewraps its lines has wrapped the
// line onto (at the width of the moment), so that none of them stays. While it shows, typed input is not echoed (it
// stays for whatever reads it next), and an interrupt, a termination or a hang-up erases it before the program ends as
// the signal says; a stop from the terminal (Ctrl-Z) erases it and gives the echo back before the program stops, and
// quiets the echo again once it is continued. A signal the program ignores stays ignored.
class TerminalWaitLine : public WaitLine {
public:
    explicit TerminalWaitLine(int output) : output_(output) {}
    ~TerminalWaitLine() override;
    TerminalWaitLine(const TerminalWaitLine&) = delete;
    TerminalWaitLine& operator=(const TerminalWaitLine&) = delete;

    bool Visible() const override;
    void Show(const std::string& text) override;
    void Erase() override;
    void Conclude(const std::string& text) override;

private:
    std::string Clear() const;
    void Write(const std::string& bytes) const;

    int output_;
    bool shown_ = false;
};

}  // namespace platform
