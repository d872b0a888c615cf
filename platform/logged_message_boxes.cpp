#include "platform/logged_message_boxes.h"

#include <utility>

#include "platform/standard_streams.h"
#include "platform/terminal_box.h"

namespace platform {

LoggedMessageBoxes::LoggedMessageBoxes(BoxAnswer questionAnswer, std::function<void(const std::string&)> write)
    : questionAnswer_(questionAnswer), write_(std::move(write)) {
    if (!write_) write_ = WriteStandardError;
}

BoxAnswer LoggedMessageBoxes::Show(const std::string& text, BoxStyle style) {
    const BoxAnswer answer = style == BoxStyle::Question ? questionAnswer_ : BoxAnswer::Ok;
    write_(LoggedBox(text, style, answer));
    return answer;
}

}  // namespace platform
