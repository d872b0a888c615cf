#include "standin/sql/xml_comparisons.h"

#include <algorithm>

#include "standin/engine/conversions.h"

namespace standin {

namespace {

bool IsXml(const std::optional<Column>& c) { return c && c->type == SqlType::Xml; }

// Whether the expression may be of xml, told without comparing names (as a
// WHERE asks it of each row): a CAST or variable of xml, or a form whose
// type follows its operands where the row has a column of xml.
bool MayBeXml(const Expr& e, const RowView& scope) {
    if (e.result) return IsXml(e.result);
    return e.typeOf && scope.columns != nullptr &&
           std::any_of(scope.columns->begin(), scope.columns->end(),
                       [](const Column& c) { return c.type == SqlType::Xml; });
}

SqlError NotComparable() {
    return MakeError(305, 16, 1,
                     "The XML data type cannot be compared or sorted, except when using the IS NULL operator.", true);
}

// The operator as SQL Server names it in 402.
const char* OperatorName(const std::string& op) {
    if (op == "=") return "equal to";
    if (op == "<>" || op == "!=") return "not equal to";
    if (op == "<") return "less than";
    if (op == ">") return "greater than";
    if (op == "<=") return "less than or equal to";
    return "greater than or equal to";
}

}  // namespace

void RefuseXmlComparison(const Expr& left, const Value& a, const Expr& right, const Value& b, const RowView& row,
                         const std::string& op) {
    if (!MayBeXml(left, row) && !MayBeXml(right, row)) return;
    const std::optional<Column> l = StaticType(left, row);
    const std::optional<Column> r = StaticType(right, row);
    if (!IsXml(l) && !IsXml(r)) return;
    if (IsXml(l) && IsXml(r)) throw NotComparable();
    // the other side's type, where known, else its value's (a NULL of no
    // known type tells none)
    const std::optional<Column>& other = IsXml(l) ? r : l;
    const Value& value = IsXml(l) ? b : a;
    if (!other && value.null) return;
    const std::string name = other ? TypeName(other->type) : ValueTypeName(value);
    throw MakeError(402, 16, 1,
                    "The data types " + (IsXml(l) ? "xml and " + name : name + " and xml") +
                        " are incompatible in the " + OperatorName(op) + " operator.",
                    true);
}

void RefuseXmlKey(const Expr& key, const RowView& scope) {
    if (IsXml(StaticType(key, scope))) throw NotComparable();
}

void RefuseXmlDistinct(const std::vector<Column>& columns) {
    for (const Column& c : columns) {
        if (c.type == SqlType::Xml) {
            throw MakeError(421, 16, 1,
                            "The xml data type cannot be selected as DISTINCT because it is not comparable.", true);
        }
    }
}

}  // namespace standin
