/*
 * Turns a Windows error number into UTF-8 text, or into "Error" and the number when the system has
 * no text for it.
 */
#include "platform/os_error_win32.h"

#include <windows.h>

#include "platform/wide_text_win32.h"

namespace platform {

std::string OsErrorText(unsigned long error) {
    wchar_t buffer[512] = {};
    // IGNORE_INSERTS is needed because no arguments are passed for placeholders like %1.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
    std::wstring text(buffer, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return "Error " + std::to_string(error);
    return Utf8(text);
}

}  // namespace platform
