#include "db/sql_text.h"

namespace modTalmerin {

namespace {

// The text between `open` and `close`, every `close` inside doubled.
std::string Enclosed(const std::string& text, char open, char close) {
    std::string result(1, open);
    result.reserve(text.size() + 2);
    for (char c : text) {
        if (c == close) result += close;
        result += c;
    }
    result += close;
    return result;
}

}  // namespace

std::string SqlStringLiteral(const std::string& text) { return "N" + Enclosed(text, '\'', '\''); }

std::string SqlDelimitedIdentifier(const std::string& name) { return Enclosed(name, '[', ']'); }

std::string SqlWholeNumber(std::int64_t number) { return std::to_string(number); }

}  // namespace modTalmerin
