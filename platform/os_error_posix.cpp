#include "platform/os_error_posix.h"

#include <string.h>

namespace platform {

namespace {

// strerror_r comes in two forms; each overload takes what one of them gives.
[[maybe_unused]] const char* TextOf(const char* gnuResult, const char*) { return gnuResult; }
[[maybe_unused]] const char* TextOf(int xsiResult, const char* buffer) {
    return xsiResult == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string OsErrorText(int error) {
    char buffer[256] = {};
    return TextOf(strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace platform
