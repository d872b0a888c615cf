// SQL Server compares and sorts no xml value (IS NULL aside): the refusals,
// made where the types of the operands are known before their values.
#pragma once

#include <string>
#include <vector>

#include "standin/sql/sql_parser.h"

namespace standin {

// `a op b` (op as written: "=", "<>", "<"...) in the scope of `row`: 305
// when both sides are xml, 402 when one is and the other of another type.
void RefuseXmlComparison(const Expr& left, const Value& a, const Expr& right, const Value& b, const RowView& row,
                         const std::string& op);
// An ORDER BY or GROUP BY key of xml: 305.
void RefuseXmlKey(const Expr& key, const RowView& scope);
// SELECT DISTINCT of an xml column: 421.
void RefuseXmlDistinct(const std::vector<Column>& columns);

}  // namespace standin
