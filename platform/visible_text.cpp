/*
 * Walks the text by decoded character and copies, rewrites or replaces each one.
 */
#include "platform/visible_text.h"

#include "platform/utf8.h"

namespace platform {

std::string VisibleText(const std::string& text, Layout layout) {
    const bool keep = layout == Layout::Kept;
    std::string shown;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = DecodeCharacter(text, pos);
        // Tested before the caret branch, which would otherwise turn this CR into "^M".
        if (keep && c == '\r' && pos < text.size() && text[pos] == '\n') {
            shown += '\n';
            ++pos;
        } else if (keep && (c == '\t' || c == '\n')) {
            shown += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            shown += '^';
            // Flipping bit 0x40 turns ESC (0x1B) into `[` and DEL (0x7F) into `?`.
            shown += static_cast<char>(c ^ 0x40);
        } else if (c >= 0x80 && c <= 0x9F) {
            shown += '?';
        } else {
            // Malformed bytes land here too, copied unchanged.
            shown.append(text, start, pos - start);
        }
    }
    return shown;
}

}  // namespace platform
