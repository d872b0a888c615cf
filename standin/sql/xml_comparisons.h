// SQL Server compares and sorts no xml value (IS NULL aside): the refusals,
// made where the types of the operands are known, from a column, a
// variable or a CAST.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/sql/sql_parser.h"

namespace standin {

// The type the expression has before its values, where the stand-in knows
// it: that of a column named among `columns`, a variable's or a CAST's.
std::optional<Column> KnownType(const Expr& e, const std::vector<Column>* columns);

// `a op b` (op as written: "=", "<>", "<"...): 305 when both sides are xml,
// 402 when one is and the other is of another type.
void RefuseXmlComparison(const Expr& left, const Value& a, const Expr& right, const Value& b,
                         const std::vector<Column>* columns, const std::string& op);
// An ORDER BY or GROUP BY key of xml: 305.
void RefuseXmlKey(const Expr& key, const std::vector<Column>* columns);
// SELECT DISTINCT of an xml column: 421.
void RefuseXmlDistinct(const std::vector<Column>& columns);

}  // namespace standin
