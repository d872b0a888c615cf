// Any login and password: a reader of ODBC connection strings, written here
// from the grammar of SQLDriverConnect, gives back exactly the six
// attributes, the login and password among them unchanged. A value that
// cannot be passed on exactly may be refused instead; never altered.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "db/access/connection_string.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// attribute-keyword=value;... where a value in braces runs to the first "}"
// (as the driver reads it: no doubling undone) and any other value to the
// next ";". Nothing when the text does not follow the grammar.
std::optional<Attributes> ReadConnectionString(const std::string& text) {
    Attributes attributes;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t equals = text.find('=', i);
        if (equals == std::string::npos) return std::nullopt;
        std::string key = text.substr(i, equals - i);
        if (key.empty() || key.find(';') != std::string::npos) return std::nullopt;
        std::string value;
        i = equals + 1;
        if (i < text.size() && text[i] == '{') {
            for (++i;; ++i) {
                if (i >= text.size()) return std::nullopt;
                if (text[i] == '}') {
                    ++i;
                    break;
                }
                value += text[i];
            }
            if (i < text.size() && text[i] != ';') return std::nullopt;
        } else {
            const std::size_t end = std::min(text.find(';', i), text.size());
            value = text.substr(i, end - i);
            i = end;
        }
        if (i < text.size()) ++i;  // the ";"
        attributes.emplace_back(std::move(key), std::move(value));
    }
    return attributes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string user = input.ConsumeRandomLengthString(64);
    const std::string password = input.ConsumeRandomLengthString(64);
    if (user.find('\0') != std::string::npos || password.find('\0') != std::string::npos) return 0;
    std::string text;
    try {
        text = modTalmerin::BuildConnectionString("127.0.0.1", "Master", user, password);
    } catch (const modTalmerin::Failure&) {
        return 0;  // refused, with a report
    }
    const std::optional<Attributes> read = ReadConnectionString(text);
    Check(read.has_value());
    const Attributes expected = {{"driver", "SQL Server"}, {"network", "DBMSSOCN"},
                                 {"server", "127.0.0.1"},  {"uid", user},
                                 {"pwd", password},        {"database", "Master"}};
    Check(*read == expected);
    return 0;
}
