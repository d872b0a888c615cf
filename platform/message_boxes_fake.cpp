/*
 * Answers questions from a queue, in the order they were scripted.
 */
#include "platform/message_boxes_fake.h"

namespace platform {

BoxAnswer FakeMessageBoxes::Show(const std::string& text, BoxStyle style) {
    shown_.push_back({text, style});
    // A throw here leaves the box recorded and its scripted answer unused.
    if (onShow) onShow(shown_.back());
    if (style != BoxStyle::Question) return BoxAnswer::Ok;
    if (answers_.empty()) return BoxAnswer::No;
    BoxAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

}  // namespace platform
