// The expression forms beyond operators and plain calls: IN, LIKE and
// BETWEEN, CASE, CAST and CONVERT, the aggregates, ROW_NUMBER and subqueries.
#include <algorithm>
#include <memory>

#include "standin/engine/conversions.h"
#include "standin/engine/expression_types.h"
#include "standin/sql/sql_parser.h"
#include "standin/text.h"

namespace standin {

namespace {

using Eval = std::function<Value(const RowView&)>;

Expr Computed(Eval f, bool national = false) { return Expr{std::move(f), {}, "", national, false}; }

bool Equal(const Value& a, const Value& b) { return !a.null && !b.null && CompareValues(a, b) == 0; }

}  // namespace

Expr Parser::predicate(Expr left) {
    const bool negate = isWord("NOT") && (isWord("IN", 1) || isWord("LIKE", 1) || isWord("BETWEEN", 1));
    if (negate) next();
    auto l = left.eval;
    if (acceptWord("IN")) {
        expectSymbol("(");
        Eval test;
        if (isWord("SELECT") && subquery_) {
            SubqueryRows rows = subquery_(*this);
            test = [l, rows](const RowView& row) {
                const Value v = l(row);
                for (const auto& r : rows()) {
                    if (!r.empty() && Equal(v, r[0])) return IntValue(1);
                }
                return IntValue(0);
            };
        } else {
            std::vector<Eval> items;
            do {
                items.push_back(expression().eval);
            } while (acceptSymbol(","));
            test = [l, items](const RowView& row) {
                const Value v = l(row);
                for (const Eval& e : items) {
                    if (Equal(v, e(row))) return IntValue(1);
                }
                return IntValue(0);
            };
        }
        expectSymbol(")");
        return Computed([test, negate, l](const RowView& row) {
            if (l(row).null) return IntValue(0);
            return IntValue((test(row).number != 0) != negate ? 1 : 0);
        });
    }
    if (acceptWord("LIKE")) {
        auto pattern = expression().eval;
        Eval escape;
        if (acceptWord("ESCAPE")) escape = expression().eval;
        return Computed([l, pattern, escape, negate](const RowView& row) {
            const Value v = l(row);
            const Value p = pattern(row);
            if (v.null || p.null) return IntValue(0);
            int esc = -1;
            if (escape) {
                const std::u16string e = Utf8ToUtf16(ValueText(escape(row)));
                if (!e.empty()) esc = e[0];
            }
            return IntValue(LikeMatch(ValueText(v), ValueText(p), esc) != negate ? 1 : 0);
        });
    }
    if (acceptWord("BETWEEN")) {
        auto low = additive().eval;
        expectWord("AND");
        auto high = additive().eval;
        return Computed([l, low, high, negate](const RowView& row) {
            const Value v = l(row);
            const Value a = low(row);
            const Value b = high(row);
            if (v.null || a.null || b.null) return IntValue(0);
            const bool in = CompareValues(v, a) >= 0 && CompareValues(v, b) <= 0;
            return IntValue(in != negate ? 1 : 0);
        });
    }
    return left;
}

// CASE [input] WHEN value THEN result ... [ELSE result] END
Expr Parser::caseExpression() {
    expectWord("CASE");
    Eval input;
    if (!isWord("WHEN")) input = expression().eval;
    std::vector<std::pair<Eval, Eval>> arms;
    std::vector<Expr> results;  // what the arms give, whose types make the CASE's
    bool national = false;
    if (!isWord("WHEN")) syntaxError();
    while (acceptWord("WHEN")) {
        Eval when = input ? expression().eval : condition().eval;
        expectWord("THEN");
        Expr then = expression();
        national = national || then.national;
        arms.emplace_back(when, then.eval);
        results.push_back(then);
    }
    Eval otherwise;
    if (acceptWord("ELSE")) {
        Expr e = expression();
        national = national || e.national;
        otherwise = e.eval;
        results.push_back(e);
    }
    expectWord("END");
    // the arms' types meet by precedence; each arm's value goes in that type
    const Typer typer = [results](const RowView& scope) {
        std::vector<OperandType> operands;
        for (const Expr& r : results) operands.push_back(OperandType{StaticType(r, scope), r.bareNull});
        return CommonTypeOf(operands);
    };
    Expr e = Computed(
        [input, arms, otherwise, typer](const RowView& row) {
            const Value in = input ? input(row) : Value{};
            for (const auto& [when, then] : arms) {
                const Value w = when(row);
                if (input ? Equal(in, w) : Truthy(w)) return InStaticType(then(row), typer, row);
            }
            return otherwise ? InStaticType(otherwise(row), typer, row) : NullValue();
        },
        national);
    e.typeOf = typer;
    return e;
}

// CAST (value AS type) / CONVERT (type, value [, style]), and their TRY_ forms,
// which give NULL where the conversion fails
Expr Parser::castExpression(const std::string& function) {
    expectSymbol("(");
    const bool isCast = function == "CAST" || function == "TRY_CAST";
    Eval value;
    Eval style;
    Column type;
    // without a length, CAST and CONVERT give character and binary types 30
    if (isCast) {
        value = condition().eval;
        expectWord("AS");
        type = typeName(30);
    } else {
        type = typeName(30);
        expectSymbol(",");
        value = condition().eval;
        if (acceptSymbol(",")) style = expression().eval;
    }
    expectSymbol(")");
    const bool lenient = function.rfind("TRY_", 0) == 0;
    const bool national = type.type == SqlType::NVarChar || type.type == SqlType::NChar;
    Expr e = Computed(
        [value, style, type, lenient](const RowView& row) {
            const int s = style ? static_cast<int>(style(row).number) : -1;
            try {
                return CastValue(value(row), type, s);
            } catch (const SqlError&) {
                if (lenient) return NullValue();
                throw;
            }
        },
        national);
    e.result = type;
    return e;
}

// COUNT / SUM / MIN / MAX / AVG ( [DISTINCT] value | * ) over the row's group
Expr Parser::aggregate(const std::string& function) {
    ++aggregates_;
    expectSymbol("(");
    Eval arg;
    bool star = false;
    bool distinct = false;
    if (function == "COUNT" && acceptSymbol("*")) {
        star = true;
    } else {
        distinct = acceptWord("DISTINCT");
        if (!distinct) acceptWord("ALL");
        arg = condition().eval;
    }
    expectSymbol(")");
    Expr e = Computed([function, arg, star, distinct](const RowView& row) {
        std::vector<std::vector<Value>> alone;
        const std::vector<std::vector<Value>>* rows = row.group;
        if (rows == nullptr) {
            if (row.values != nullptr) alone.push_back(*row.values);
            rows = &alone;
        }
        if (star) return IntValue(static_cast<int64_t>(rows->size()));
        std::vector<Value> values;
        for (const auto& r : *rows) {
            const Value v = arg(RowView{row.columns, &r, nullptr, nullptr, 0, row.tables});
            if (v.null) continue;
            if (distinct && std::any_of(values.begin(), values.end(), [&](const Value& o) { return Equal(o, v); }))
                continue;
            values.push_back(v);
        }
        if (function == "COUNT") return IntValue(static_cast<int64_t>(values.size()));
        if (values.empty()) return NullValue();
        if (function == "MIN" || function == "MAX") {
            Value best = values[0];
            for (const Value& v : values) {
                const int c = CompareValues(v, best);
                if (function == "MIN" ? c < 0 : c > 0) best = v;
            }
            return best;
        }
        // SUM and AVG: in the type of the values, as their arithmetic gives it
        auto apply = [](char op, const Value& a, const Value& b) -> std::optional<Value> {
            if (a.isNumber && b.isNumber) return IntValue(op == '+' ? a.number + b.number : a.number / b.number);
            return NumericArithmetic(op, a, b);
        };
        std::optional<Value> sum = apply('+', values[0], IntValue(0));
        for (size_t i = 1; i < values.size() && sum; ++i) sum = apply('+', *sum, values[i]);
        if (!sum) {
            throw MakeError(8117, 16, 1,
                            std::string("Operand data type ") + ValueTypeName(values[0]) + " is invalid for " +
                                LowerAscii(function) + " operator.");
        }
        if (function == "AVG") sum = apply('/', *sum, IntValue(static_cast<int64_t>(values.size())));
        return *sum;
    });
    e.countStar = star;
    return e;
}

// ROW_NUMBER () OVER ([PARTITION BY value, ...] ORDER BY value [ASC | DESC], ...)
Expr Parser::rowNumber() {
    ++rowNumbers_;
    expectSymbol("(");
    expectSymbol(")");
    expectWord("OVER");
    expectSymbol("(");
    std::vector<Eval> partition;
    std::vector<std::pair<Eval, bool>> order;
    if (acceptWord("PARTITION")) {
        expectWord("BY");
        do {
            partition.push_back(expression().eval);
        } while (acceptSymbol(","));
    }
    expectWord("ORDER");
    expectWord("BY");
    do {
        Eval e = expression().eval;
        const bool desc = acceptWord("DESC");
        if (!desc) acceptWord("ASC");
        order.emplace_back(e, desc);
    } while (acceptSymbol(","));
    expectSymbol(")");
    Expr e = Computed([partition, order](const RowView& row) {
        if (row.all == nullptr) return IntValue(1);
        auto view = [&](size_t i) { return RowView{row.columns, &(*row.all)[i], nullptr, nullptr, 0, row.tables}; };
        const RowView self = view(row.index);
        int64_t number = 1;
        for (size_t j = 0; j < row.all->size(); ++j) {
            if (j == row.index) continue;
            const RowView other = view(j);
            bool same = true;
            for (const Eval& p : partition) same = same && CompareValues(p(other), p(self)) == 0;
            if (!same) continue;
            int c = 0;
            for (const auto& [o, desc] : order) {
                c = CompareValues(o(other), o(self));
                if (desc) c = -c;
                if (c != 0) break;
            }
            if (c < 0 || (c == 0 && j < row.index)) ++number;
        }
        return IntValue(number);
    });
    e.result = Column{"", SqlType::BigInt, 8};
    return e;
}

// ( SELECT ... ) as a value: NULL without a row, an error with more than one
Expr Parser::subquery() {
    SubqueryRows rows = subquery_(*this);
    expectSymbol(")");
    return Computed([rows](const RowView&) {
        const auto r = rows();
        if (r.empty() || r[0].empty()) return NullValue();
        if (r.size() > 1) {
            throw MakeError(512, 16, 1,
                            "Subquery returned more than 1 value. This is not permitted when the subquery follows "
                            "=, !=, <, <= , >, >= or when the subquery is used as an expression.");
        }
        return r[0][0];
    });
}

}  // namespace standin
