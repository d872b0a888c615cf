#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace modTalmerin {

// The run-time number of a failure for a text that is not the whole number
// it should be (a type mismatch).
inline constexpr std::int32_t kNotAWholeNumber = 13;

// The value of a text made of decimal digits alone (no sign, no blanks) that
// fits in 32 signed bits; nullopt for any other text.
std::optional<std::int32_t> ParseWholeNumber(const std::string& text);

}  // namespace modTalmerin
