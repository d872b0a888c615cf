#pragma once

#include <string>

namespace platform {

// One status line that a person at a terminal sees while the program waits.
// It is rewritten in place and erased when the wait ends, so that nothing of
// it stays on the screen or in a captured log. It shows only where standard
// error is a terminal, never in a file or a pipe, and never on Windows, where
// the program has no console.
class WaitLine {
public:
    virtual ~WaitLine() = default;
    // Whether anyone can see the line; when not, Show and Erase do nothing.
    virtual bool Visible() const = 0;
    // Puts the text in place of the line shown before.
    virtual void Show(const std::string& text) = 0;
    // Blanks the line and leaves the cursor at its start.
    virtual void Erase() = 0;
    // Ends the run's output with one line that stays: what was done and
    // where its records are. Nothing where no one can see it.
    virtual void Conclude(const std::string& text) = 0;
};

// This system's wait line: standard error on POSIX; on Windows, where the
// program has no console, one that is never visible.
WaitLine& SystemWaitLine();

}  // namespace platform
