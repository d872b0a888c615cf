#pragma once

#include <cstdint>
#include <string>

namespace modTalmerin {

// The only way values from the command line enter SQL text, so that no value
// can change the shape of a statement.

// N'text': in single quotes, every single quote inside doubled. The N keeps
// the text Unicode, so that a name the server's code page cannot hold is
// still compared, and a path still written, exactly as given.
std::string SqlStringLiteral(const std::string& text);

// [name] in square brackets, every closing bracket inside doubled.
std::string SqlDelimitedIdentifier(const std::string& name);

// A whole number in decimal digits.
std::string SqlWholeNumber(std::int64_t number);

}  // namespace modTalmerin
