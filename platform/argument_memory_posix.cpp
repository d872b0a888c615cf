#include "platform/argument_memory.h"

#include <algorithm>
#include <cstring>

#include "platform/text_encoding.h"

namespace platform {

void OverwriteArgumentText(int argc, char** argv, const std::string& argumentText, std::size_t start,
                           std::size_t length) {
    // The text is the arguments joined by single blanks and read from the
    // code page; the stretch lies where its code-page bytes do.
    std::size_t at = ToCodePage(argumentText.substr(0, start)).size();
    std::size_t left = ToCodePage(argumentText.substr(start, length)).size();
    for (int i = 1; i < argc && left > 0; ++i) {
        const std::size_t size = std::strlen(argv[i]);
        if (at > size) {
            at -= size + 1;
            continue;
        }
        const std::size_t count = std::min(left, size - at);
        std::memset(argv[i] + at, 0, count);
        left -= count;
        if (left > 0) --left;  // the blank before the next argument
        at = 0;
    }
}

void EraseArgument(int argc, char** argv, int index) {
    if (index < 1 || index >= argc) return;
    std::memset(argv[index], 0, std::strlen(argv[index]));
}

}  // namespace platform
