#include <windows.h>

#include "platform/standard_streams.h"
#include "platform/text_encoding.h"

namespace platform {

// Windows gives no later handle the place of a missing standard handle: the
// C library marks such a stream as absent, its writes fail harmlessly, and
// the boxes are windows of their own. Nothing needs opening.
void OpenMissingStandardStreams() {}

// A program without a console has a standard error handle only when its
// caller gave it one (a redirection); without it the text goes nowhere.
void WriteStandardError(const std::string& text) {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    const std::string bytes = ToCodePage(text);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) == 0 ||
            written == 0) {
            return;
        }
        done += written;
    }
}

}  // namespace platform
