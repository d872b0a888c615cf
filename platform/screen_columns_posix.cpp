#include <locale.h>
#include <wchar.h>

#include "platform/screen_columns.h"

namespace platform {

namespace {

// The widths of one UTF-8 locale, asked for in this thread alone: the run's
// own locale (the C locale, say) may know no width beyond ASCII.
locale_t WidthLocale() {
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return made != static_cast<locale_t>(nullptr) ? made : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", nullptr);
    }();
    return locale;
}

}  // namespace

std::size_t ScreenColumns(char32_t character) {
    const locale_t widths = WidthLocale();
    if (widths == static_cast<locale_t>(nullptr)) return 1;
    const locale_t before = uselocale(widths);
    const int columns = wcwidth(static_cast<wchar_t>(character));
    uselocale(before);
    return columns < 0 ? 1 : static_cast<std::size_t>(columns);
}

}  // namespace platform
