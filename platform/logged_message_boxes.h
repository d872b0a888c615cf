#pragma once

#include <functional>
#include <string>

#include "platform/message_box.h"

namespace platform {

// Boxes for a run with no one at the machine: none is shown. Each box is
// written, title, style and text, through `write` (standard error by
// default) and answered at once: an OK box as dismissed, a question with the
// answer the run was given.
class LoggedMessageBoxes : public MessageBoxes {
public:
    explicit LoggedMessageBoxes(BoxAnswer questionAnswer, std::function<void(const std::string&)> write = {});
    BoxAnswer Show(const std::string& text, BoxStyle style) override;

private:
    BoxAnswer questionAnswer_;
    std::function<void(const std::string&)> write_;
};

}  // namespace platform
