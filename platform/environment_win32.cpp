#include <windows.h>

#include <vector>

#include "common/failure.h"
#include "platform/environment.h"
#include "platform/wide_text_win32.h"

namespace platform {

namespace {

// The run-time's number for a value a call cannot take.
constexpr std::int32_t kInvalidProcedureCall = 5;

}  // namespace

// Wide, so that a value beyond the ANSI code page (a password) comes whole.
std::optional<std::string> EnvironmentValue(const std::string& name) {
    const std::wstring wideName = Wide(name);
    std::vector<wchar_t> value(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        if (length < value.size()) {
            std::optional<std::string> text = Utf8Exactly(std::wstring(value.data(), length));
            if (!text) {
                throw modTalmerin::Failure(kInvalidProcedureCall, name + " holds characters that are no text here");
            }
            return text;
        }
        value.resize(length);  // the size it needs, its end included
    }
}

}  // namespace platform
