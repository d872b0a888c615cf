// Values and result sets as the stand-in sends them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

enum class SqlType { Int, SmallInt, TinyInt, VarChar, NVarChar, NChar, Char, DateTime, VarBinary };

struct Column {
    std::string name;
    SqlType type = SqlType::NVarChar;
    int length = 128;  // characters for text types, bytes for binary
};

struct Value {
    bool null = true;
    bool isNumber = false;
    int64_t number = 0;
    std::string text;       // UTF-8 text, or the raw bytes of a binary value
    bool national = false;  // Unicode text (nvarchar), where it is known
    bool binary = false;    // text holds the bytes of a binary value
};

inline Value NullValue() { return Value{}; }
inline Value IntValue(int64_t v) { return Value{false, true, v, {}}; }
inline Value TextValue(std::string v) { return Value{false, false, 0, std::move(v)}; }
inline Value BinaryValue(std::string bytes) { return Value{false, false, 0, std::move(bytes), false, true}; }

struct ResultSet {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
};

// What a statement gives back, in the order the client is to see it.
struct Message {
    int number = 0;
    int state = 1;
    int severity = 0;  // above 10: an error
    std::string text;
    int line = 1;
    std::string procedure;
};

}  // namespace standin
