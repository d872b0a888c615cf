#include <cstdlib>

#include "common/failure.h"
#include "platform/environment.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

// The run-time's number for a value a call cannot take.
constexpr std::int32_t kInvalidProcedureCall = 5;

}  // namespace

std::optional<std::string> EnvironmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    std::optional<std::string> text = TextFromCodePage(value);
    if (!text) throw modTalmerin::Failure(kInvalidProcedureCall, name + " holds characters that are no text here");
    return text;
}

}  // namespace platform
