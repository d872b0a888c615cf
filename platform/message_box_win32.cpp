#include <windows.h>

#include "common/failure.h"
#include "platform/message_box.h"
#include "platform/os_error_win32.h"
#include "platform/wide_text_win32.h"

namespace platform {

namespace {

// The run-time's number for a box the system could not show.
constexpr std::int32_t kBoxNotShown = 5;

UINT StyleFlags(BoxStyle style) {
    switch (style) {
        case BoxStyle::Warning: return MB_ICONWARNING | MB_OK;
        case BoxStyle::Error: return MB_ICONERROR | MB_OK;
        case BoxStyle::Question: return MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON1;
    }
    return MB_OK;
}

// No window of its own: the box is modal to every window of this thread and
// comes to the front, as the program's only face.
class WindowsMessageBoxes : public MessageBoxes {
public:
    BoxAnswer Show(const std::string& text, BoxStyle style) override {
        const int answer = MessageBoxW(nullptr, Wide(text).c_str(), Wide(kApplicationTitle).c_str(),
                                       StyleFlags(style) | MB_TASKMODAL | MB_SETFOREGROUND);
        switch (answer) {
            case IDYES: return BoxAnswer::Yes;
            case IDNO: return BoxAnswer::No;
            case 0:
                throw modTalmerin::Failure(kBoxNotShown, "Cannot show a message box: " + OsErrorText(GetLastError()));
            default: return BoxAnswer::Ok;
        }
    }
};

}  // namespace

MessageBoxes& SystemMessageBoxes() {
    static WindowsMessageBoxes boxes;
    return boxes;
}

}  // namespace platform
