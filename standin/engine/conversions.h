// Conversions between the types of values as SQL Server makes them: on
// INSERT and UPDATE into a column, between the two sides of a comparison,
// and in arithmetic. A value that does not fit its new type is refused with
// SQL Server's error, never altered.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/engine/values.h"

namespace standin {

// The names SQL Server gives a type and the type of a value in its messages
// ("int", "nvarchar", "numeric").
const char* TypeName(SqlType t);
const char* ValueTypeName(const Value& v);

// The value in the column's type; throws SqlError when it does not convert.
Value ConvertValue(const Value& v, const Column& to);

// The column type named in a definition ("decimal", with "(10,2)" given as
// its numbers; max for "(max)"); nothing for a name the stand-in does not
// know.
std::optional<Column> NamedType(const std::string& name, const std::vector<int>& numbers, bool max);

// The type of a computed column holding these values: that of the values
// where they agree (int for whole numbers that fit it), else text long
// enough for the longest, Unicode when the expression yields it.
Column TypeOfValues(const std::string& name, const std::vector<Value>& values, bool national);

// Compares two values of which at least one is typed (a number, a date, a
// GUID): the other side converted to its type. Nothing when neither is.
std::optional<int> CompareTyped(const Value& a, const Value& b);

// a op b for op one of + - * / %, where both are numbers (whole, decimal
// or float); nothing otherwise. A decimal quotient has `quotientScale`
// digits after the point where its type is known.
std::optional<Value> NumericArithmetic(char op, const Value& a, const Value& b, int quotientScale = -1);

// A numeric literal as SQL Server types it: int, numeric beyond int's
// range or with a point, float with an exponent.
Value NumericLiteral(const std::string& text);

}  // namespace standin
