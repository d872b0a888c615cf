// The type of an expression as SQL Server derives it before any row: by
// data type precedence where two types meet (CASE, COALESCE, UNION), by the
// rules of arithmetic, and the fixed result types of the built-in functions.
// A result set's columns are described from these before its first row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/engine/values.h"

namespace standin {

// The type one operand of a function has before evaluation: none when the
// stand-in cannot tell it; `null` for the literal NULL, which takes the type
// of what it meets.
struct OperandType {
    std::optional<Column> type;
    bool null = false;
};

// A number: whole, decimal, money or float.
bool IsNumberType(SqlType t);

// SQL Server's data type precedence: of two types that meet, the one with
// the higher number is the result's.
int Precedence(SqlType t);

// The type two types that meet in CASE, COALESCE or UNION give: the one of
// higher precedence, long enough (or with digits enough) for both.
Column CommonType(const Column& a, const Column& b);

// The common type of all these operands; the literal NULLs count only when
// there is nothing else (int). None when one is not known.
std::optional<Column> CommonTypeOf(const std::vector<OperandType>& operands);

// The type of a op b (op one of + - * / %): int or bigint for whole
// numbers, a decimal's precision and scale as SQL Server's rules give
// them, money, float, the joined text; none where the stand-in's arithmetic
// does not follow these types (dates, text met by other than a whole number).
std::optional<Column> ArithmeticType(char op, const Column& a, const Column& b);

// The type a built-in function gives for operands of these types, where it
// is fixed or follows its operands; none for those whose type the
// stand-in takes from their values.
std::optional<Column> FunctionType(const std::string& name, const std::vector<OperandType>& operands);

}  // namespace standin
