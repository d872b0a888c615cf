#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace platform {

struct ShownBox {
    std::string text;
    BoxStyle style;
};

// Stands in for the person at the machine: records every box and answers
// questions from a script. A question with no scripted answer is answered No,
// as at the end of input.
class FakeMessageBoxes : public MessageBoxes {
public:
    BoxAnswer Show(const std::string& text, BoxStyle style) override;

    void AnswerNext(BoxAnswer answer) { answers_.push_back(answer); }
    const std::vector<ShownBox>& Shown() const { return shown_; }

    // Called for each box after it is recorded; a test may throw from here to
    // make the box itself fail.
    std::function<void(const ShownBox&)> onShow;

private:
    std::deque<BoxAnswer> answers_;
    std::vector<ShownBox> shown_;
};

}  // namespace platform
