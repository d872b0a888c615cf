#include "platform/screen_columns.h"

#include "platform/utf8.h"

namespace platform {

std::size_t ScreenColumns(const std::string& utf8) {
    std::size_t columns = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t character = DecodeCharacter(utf8, pos);
        columns += character == kNotACharacter ? 1 : ScreenColumns(character);
    }
    return columns;
}

}  // namespace platform
