#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/wide_text_win32.h"
#include "tests/support/system_boxes.h"

namespace testsupport {

namespace {

// The window class of dialog boxes, message boxes among them.
const wchar_t* const kDialogClass = L"#32770";
const wchar_t* const kTitle = L"Talmerin";
// The static control of a message box that holds its text.
constexpr int kTextControl = 0xFFFF;

std::string TextOf(HWND window, int control) {
    wchar_t buffer[8192] = {};
    GetDlgItemTextW(window, control, buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
    return platform::Utf8(buffer);
}

}  // namespace

std::optional<SystemBox> AnswerSystemBox(int button) {
    HWND box = FindWindowW(kDialogClass, kTitle);
    if (box == nullptr) return std::nullopt;
    SystemBox read;
    wchar_t title[256] = {};
    GetWindowTextW(box, title, 256);
    read.title = platform::Utf8(title);
    read.text = TextOf(box, kTextControl);
    for (int command : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
        const HWND control = GetDlgItem(box, command);
        if (control == nullptr) continue;
        read.buttons.push_back(command);
        // The default button is drawn as such: Enter presses it.
        if ((GetWindowLongW(control, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) read.defaultButton = command;
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    // The box goes as its program takes the click.
    while (IsWindow(box) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read;
}

}  // namespace testsupport
