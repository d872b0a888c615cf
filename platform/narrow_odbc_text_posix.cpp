#include "platform/narrow_odbc_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "platform/narrow_odbc_text_posix.h"

namespace platform {

bool LocaleIsUtf8(const std::string& localeName) {
    const locale_t locale = newlocale(LC_CTYPE_MASK, localeName.c_str(), nullptr);
    if (locale == nullptr) return false;
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    freelocale(locale);
    return utf8;
}

// Only a UTF-8 locale is taken on: with any other the driver would read
// narrow text in a charset the program does not hold it in, and wide text
// goes to it the same whatever the locale.
bool NarrowOdbcTextIsUtf8() {
    static const bool utf8 =
        LocaleIsUtf8("") && setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    return utf8;
}

}  // namespace platform
