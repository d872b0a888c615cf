/*
 * On Windows the process's ANSI code page alone decides the answer.
 */
#include "platform/narrow_odbc_text.h"

#include <windows.h>

namespace platform {

bool NarrowOdbcTextIsUtf8() { return GetACP() == CP_UTF8; }

}  // namespace platform
