#pragma once

#include "platform/message_box.h"

namespace platform {

// Message boxes on a terminal (POSIX): the box is written to `output` in the
// terminal's charset, the answer read from `input` one line at a time. Input
// typed before the box appeared is discarded when `input` is a terminal, so
// that a key pressed early cannot answer a question not yet read. At the end
// of input an OK box counts as dismissed and a question as No.
class TerminalMessageBoxes : public MessageBoxes {
public:
    TerminalMessageBoxes(int input, int output) : input_(input), output_(output) {}
    BoxAnswer Show(const std::string& text, BoxStyle style) override;

private:
    void Write(const std::string& text) const;
    // False at the end of input (or when it cannot be read).
    bool ReadLine(std::string& line) const;

    int input_;
    int output_;
};

}  // namespace platform
