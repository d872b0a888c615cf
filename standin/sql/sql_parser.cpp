#include "standin/sql/sql_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "standin/engine/conversions.h"
#include "standin/engine/expression_types.h"
#include "standin/sql/xml_comparisons.h"
#include "standin/text.h"

namespace standin {

SqlError MakeError(int number, int severity, int state, const std::string& text, bool abortsBatch) {
    Message m;
    m.number = number;
    m.severity = severity;
    m.state = state;
    m.text = text;
    return SqlError{{m}, abortsBatch};
}

SqlError MakeErrorAt(int line, int number, int severity, int state, const std::string& text, bool abortsBatch) {
    SqlError e = MakeError(number, severity, state, text, abortsBatch);
    e.messages[0].line = line;
    return e;
}

namespace {

// The result types of the built-in functions and @@ variables, where SQL
// Server fixes them.
std::optional<Column> BuiltinResultType(const std::string& name) {
    static const struct {
        const char* name;
        SqlType type;
        int length;
    } kTypes[] = {{"DB_NAME", SqlType::NVarChar, 128},    {"SUSER_SNAME", SqlType::NVarChar, 128},
                  {"SUSER_NAME", SqlType::NVarChar, 128}, {"USER_NAME", SqlType::NVarChar, 128},
                  {"HOST_NAME", SqlType::NVarChar, 128},  {"APP_NAME", SqlType::NVarChar, 128},
                  {"@@VERSION", SqlType::NVarChar, 300},  {"@@SERVERNAME", SqlType::NVarChar, 128},
                  {"@@LANGUAGE", SqlType::NVarChar, 128}, {"@@SPID", SqlType::SmallInt, 2}};
    for (const auto& t : kTypes) {
        if (name == t.name) return Column{"", t.type, t.length};
    }
    return std::nullopt;
}

// 0x0A1B: the bytes it names (an odd count of digits has a 0 before).
Value BinaryLiteral(const Token& t) {
    std::string hex = t.text.substr(2);
    if (hex.size() % 2 != 0) hex.insert(0, "0");
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return BinaryValue(bytes);
}

// The type of a literal: that of its one value.
Expr Literal(const Value& v, bool national) {
    return Expr{[v](const RowView&) { return v; }, {}, "", national, false, TypeOfValues("", {v}, national)};
}

// What the type of a op b is told from: each side's type, a NULL taking the
// other's.
Typer ArithmeticTyper(char op, const Expr& left, const Expr& right) {
    return [op, left, right](const RowView& scope) -> std::optional<Column> {
        std::optional<Column> a = StaticType(left, scope);
        std::optional<Column> b = StaticType(right, scope);
        if (left.bareNull) a = b;
        if (right.bareNull) b = a;
        if (!a || !b) return std::nullopt;
        return ArithmeticType(op, *a, *b);
    };
}

}  // namespace

std::optional<Column> StaticType(const Expr& e, const RowView& scope) {
    if (e.result) return e.result;
    if (e.typeOf) return e.typeOf(scope);
    return std::nullopt;
}

Value InStaticType(const Value& v, const Typer& typer, const RowView& row) {
    if (v.null || !typer) return v;
    const std::optional<Column> type = typer(row);
    return type ? CastValue(v, *type) : v;
}

bool IsStatementStart(const Token& t) {
    static const char* const kStarts[] = {
        "SELECT",    "INSERT",  "UPDATE",   "DELETE",     "CREATE", "DROP",        "ALTER",  "USE",      "PRINT",
        "RAISERROR", "SET",     "EXEC",     "EXECUTE",    "KILL",   "BEGIN",       "COMMIT", "ROLLBACK", "IF",
        "ELSE",      "WAITFOR", "TRUNCATE", "DECLARE",    "RETURN", "GRANT",       "REVOKE", "DENY",     "SAVE",
        "WHILE",     "BREAK",   "CONTINUE", "CHECKPOINT", "DBCC",   "RECONFIGURE", "THROW"};
    if (t.kind != TokenKind::Word) return false;
    const std::string w = UpperAscii(t.text);
    for (const char* s : kStarts) {
        if (w == s) return true;
    }
    return false;
}

std::string ValueText(const Value& v) { return ValueAsText(v); }

bool Truthy(const Value& v) { return !v.null && (v.isNumber ? v.number != 0 : !v.text.empty()); }

namespace {

bool AsNumber(const Value& v, int64_t& out) {
    if (v.isNumber) {
        out = v.number;
        return true;
    }
    const std::string s = v.text;
    if (s.empty()) return false;
    char* end = nullptr;
    const long long n = std::strtoll(s.c_str(), &end, 10);
    while (*end == ' ') ++end;
    if (*end != '\0') return false;
    out = n;
    return true;
}

}  // namespace

int CompareValues(const Value& a, const Value& b) {
    if (const std::optional<int> typed = CompareTyped(a, b)) return *typed;
    if (a.isNumber || b.isNumber) {
        int64_t x = 0;
        int64_t y = 0;
        if (AsNumber(a, x) && AsNumber(b, y)) return x < y ? -1 : x > y ? 1 : 0;
    }
    const std::string ka = NameKey(ValueText(a));
    const std::string kb = NameKey(ValueText(b));
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

const Token& Parser::peek(size_t ahead) const {
    const size_t i = pos_ + ahead;
    return i < t_.size() ? t_[i] : t_.back();
}

const Token& Parser::next() {
    const Token& t = peek();
    if (pos_ < t_.size() - 1) ++pos_;
    return t;
}

bool Parser::isWord(const char* word, size_t ahead) const {
    const Token& t = peek(ahead);
    return t.kind == TokenKind::Word && UpperAscii(t.text) == word;
}

bool Parser::acceptWord(const char* word) {
    if (!isWord(word)) return false;
    next();
    return true;
}

void Parser::expectWord(const char* word) {
    if (!acceptWord(word)) syntaxError();
}

bool Parser::isSymbol(const char* symbol, size_t ahead) const {
    const Token& t = peek(ahead);
    return t.kind == TokenKind::Symbol && t.text == symbol;
}

bool Parser::acceptSymbol(const char* symbol) {
    if (!isSymbol(symbol)) return false;
    next();
    return true;
}

void Parser::expectSymbol(const char* symbol) {
    if (!acceptSymbol(symbol)) syntaxError();
}

bool Parser::atStatementEnd() const { return atEnd() || isSymbol(";") || isWord("END") || IsStatementStart(peek()); }

void Parser::skipToStatementEnd() {
    int depth = 0;
    bool afterOn = false;  // ON DELETE / ON UPDATE belong to a foreign key
    while (!atEnd()) {
        if (depth == 0 && (isSymbol(";") || (IsStatementStart(peek()) && !afterOn))) return;
        afterOn = isWord("ON");
        if (isSymbol("(")) ++depth;
        if (isSymbol(")")) {
            if (depth == 0) syntaxError();
            --depth;
        }
        next();
    }
    if (depth > 0) syntaxError();
}

void Parser::skipParenthesized() {
    int depth = 1;
    while (depth > 0) {
        if (atEnd()) syntaxError();
        if (isSymbol("(")) ++depth;
        if (isSymbol(")")) --depth;
        next();
    }
}

bool Parser::isName(size_t ahead) const {
    const Token& t = peek(ahead);
    return t.kind == TokenKind::QuotedName || (t.kind == TokenKind::Word && !IsReservedKeyword(t.text));
}

std::string Parser::name() {
    if (!isName()) syntaxError();
    return next().text;
}

std::vector<std::string> Parser::objectName() {
    std::vector<std::string> parts{name()};
    while (isSymbol(".") || isSymbol("..")) {
        if (next().text == "..") parts.emplace_back();
        parts.push_back(name());
        if (parts.size() > 4) syntaxError();
    }
    return parts;
}

void Parser::syntaxErrorAt(const Token& t) const {
    const Token* shown = &t;
    if (t.kind == TokenKind::End && pos_ > 0) {
        size_t i = pos_;
        while (i > 0 && t_[i].kind == TokenKind::End) --i;
        shown = &t_[i];
    }
    SqlError e;
    if (shown->kind == TokenKind::Word && IsReservedKeyword(shown->text)) {
        e = MakeError(156, 15, 1, "Incorrect syntax near the keyword '" + shown->text + "'.", true);
    } else {
        e = MakeError(102, 15, 1, "Incorrect syntax near '" + shown->text + "'.", true);
    }
    e.messages[0].line = shown->line;
    throw e;
}

void Parser::syntaxError() const { syntaxErrorAt(peek()); }

// Expressions ---------------------------------------------------------------

void Parser::enter() {
    // deeper than this, the stand-in's stack would not hold the parse or the evaluation
    constexpr int kDeepest = 400;
    if (++depth_ > kDeepest) {
        throw MakeErrorAt(peek().line, 191, 15, 1,
                          "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up "
                          "into smaller queries.",
                          true);
    }
}

Expr Parser::condition() {
    enter();
    Expr e = orTerm();
    leave();
    return e;
}

Expr Parser::expression() {
    enter();
    Expr e = bitwise();
    leave();
    return e;
}

Expr Parser::orTerm() {
    Expr left = andTerm();
    while (acceptWord("OR")) {
        Expr right = andTerm();
        auto l = left.eval;
        auto r = right.eval;
        left = Expr{[l, r](const RowView& row) { return IntValue(Truthy(l(row)) || Truthy(r(row)) ? 1 : 0); },
                    {},
                    "",
                    false,
                    false};
    }
    return left;
}

Expr Parser::andTerm() {
    Expr left = notTerm();
    while (acceptWord("AND")) {
        Expr right = notTerm();
        auto l = left.eval;
        auto r = right.eval;
        left = Expr{[l, r](const RowView& row) { return IntValue(Truthy(l(row)) && Truthy(r(row)) ? 1 : 0); },
                    {},
                    "",
                    false,
                    false};
    }
    return left;
}

Expr Parser::notTerm() {
    if (acceptWord("NOT")) {
        enter();
        Expr inner = notTerm();
        leave();
        auto f = inner.eval;
        return Expr{[f](const RowView& row) { return IntValue(Truthy(f(row)) ? 0 : 1); }, {}, "", false, false};
    }
    return comparison();
}

Expr Parser::comparison() {
    Expr left = bitwise();
    if (isWord("IN") || isWord("LIKE") || isWord("BETWEEN") || isWord("NOT")) return predicate(left);
    if (acceptWord("IS")) {
        const bool negate = acceptWord("NOT");
        expectWord("NULL");
        auto f = left.eval;
        return Expr{
            [f, negate](const RowView& row) { return IntValue(f(row).null != negate ? 1 : 0); }, {}, "", false, false};
    }
    static const char* const kOps[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
    for (const char* op : kOps) {
        if (isSymbol(op)) {
            const std::string o = next().text;
            Expr right = bitwise();
            auto l = left.eval;
            auto r = right.eval;
            Expr lk = left;  // their types, for the refusal of xml
            Expr rk = right;
            lk.eval = rk.eval = nullptr;
            return Expr{[l, r, o, lk, rk](const RowView& row) {
                            const Value a = l(row);
                            const Value b = r(row);
                            RefuseXmlComparison(lk, a, rk, b, row, o);
                            if (a.null || b.null) return IntValue(0);
                            const int c = CompareValues(a, b);
                            bool yes = false;
                            if (o == "=")
                                yes = c == 0;
                            else if (o == "<>" || o == "!=")
                                yes = c != 0;
                            else if (o == "<")
                                yes = c < 0;
                            else if (o == ">")
                                yes = c > 0;
                            else if (o == "<=")
                                yes = c <= 0;
                            else
                                yes = c >= 0;
                            return IntValue(yes ? 1 : 0);
                        },
                        {},
                        "",
                        false,
                        false};
        }
    }
    return left;
}

Value AddValues(const Value& a, const Value& b, bool plus) {
    if (a.null || b.null) return NullValue();
    if (auto typed = NumericArithmetic(plus ? '+' : '-', a, b)) return *typed;
    if (a.isNumber && b.isNumber) return IntValue(plus ? a.number + b.number : a.number - b.number);
    if (a.kind == ValueKind::Binary && b.kind == ValueKind::Binary && plus) return BinaryValue(a.text + b.text);
    if (a.isNumber || b.isNumber || !plus) {
        // text meets a number: the text is converted to int, or fails to be
        const Column whole{"", SqlType::Int, 4};
        const Value x = CastValue(a, whole);
        const Value y = CastValue(b, whole);
        return IntValue(plus ? x.number + y.number : x.number - y.number);
    }
    Value joined = TextValue(ValueText(a) + ValueText(b));
    joined.national = a.national || b.national;
    return joined;
}

// & | ^ bind after + and -
Expr Parser::bitwise() {
    Expr left = additive();
    while (isSymbol("&") || isSymbol("|") || isSymbol("^")) {
        const char op = next().text[0];
        auto l = left.eval;
        auto r = additive().eval;
        left = Expr{[l, r, op](const RowView& row) {
                        const Value a = l(row);
                        const Value b = r(row);
                        if (a.null || b.null) return NullValue();
                        if (!a.isNumber || !b.isNumber) {
                            throw MakeError(402, 16, 1,
                                            std::string("The data types ") + ValueTypeName(a) + " and " +
                                                ValueTypeName(b) + " are incompatible in the '" + std::string(1, op) +
                                                "' operator.");
                        }
                        return IntValue(op == '&'   ? a.number & b.number
                                        : op == '|' ? a.number | b.number
                                                    : a.number ^ b.number);
                    },
                    {},
                    "",
                    false,
                    false};
    }
    return left;
}

Expr Parser::additive() {
    Expr left = multiplicative();
    while (isSymbol("+") || isSymbol("-")) {
        const bool plus = next().text == "+";
        Expr right = multiplicative();
        auto l = left.eval;
        auto r = right.eval;
        const bool national = left.national || right.national;
        Typer typer = ArithmeticTyper(plus ? '+' : '-', left, right);
        left =
            Expr{[l, r, plus](const RowView& row) { return AddValues(l(row), r(row), plus); }, {}, "", national, false};
        left.typeOf = std::move(typer);
    }
    return left;
}

Expr Parser::multiplicative() {
    Expr left = unary();
    while (isSymbol("*") || isSymbol("/") || isSymbol("%")) {
        const std::string op = next().text;
        Expr right = unary();
        auto l = left.eval;
        auto r = right.eval;
        Typer typer = ArithmeticTyper(op[0], left, right);
        left = Expr{[l, r, op, typer](const RowView& row) {
                        const Value a = l(row);
                        const Value b = r(row);
                        if (a.null || b.null) return NullValue();
                        // a decimal quotient has the digits its type gives it
                        std::optional<Column> type = op == "/" ? typer(row) : std::nullopt;
                        const int scale = type && type->type == SqlType::Decimal ? type->scale : -1;
                        if (auto typed = NumericArithmetic(op[0], a, b, scale)) return *typed;
                        if (!a.isNumber || !b.isNumber)
                            throw MakeError(8117, 16, 1,
                                            "Operand data type varchar is invalid for " +
                                                std::string(op == "*"   ? "multiply"
                                                            : op == "/" ? "divide"
                                                                        : "modulo") +
                                                " operator.");
                        if (op != "*" && b.number == 0)
                            throw MakeError(8134, 16, 1, "Divide by zero error encountered.");
                        return IntValue(op == "*"   ? a.number * b.number
                                        : op == "/" ? a.number / b.number
                                                    : a.number % b.number);
                    },
                    {},
                    "",
                    false,
                    false};
        left.typeOf = std::move(typer);
    }
    return left;
}

Expr Parser::unary() {
    if (acceptSymbol("-")) {
        enter();
        Expr inner = unary();
        leave();
        auto f = inner.eval;
        Expr negated{[f](const RowView& row) {
                         Value v = f(row);
                         if (v.null) return v;
                         if (auto typed = NumericArithmetic('-', IntValue(0), v)) return *typed;
                         if (!v.isNumber)
                             throw MakeError(8117, 16, 1, "Operand data type varchar is invalid for minus operator.");
                         return IntValue(-v.number);
                     },
                     {},
                     "",
                     false,
                     false};
        // a number keeps its type
        negated.typeOf = [inner](const RowView& scope) -> std::optional<Column> {
            std::optional<Column> t = StaticType(inner, scope);
            if (!t || !IsNumberType(t->type)) return std::nullopt;
            t->name.clear();
            return t;
        };
        return negated;
    }
    acceptSymbol("+");
    return primary();
}

Expr Parser::primary() {
    const Token& t = peek();
    if (t.kind == TokenKind::Number && t.text[0] == '$') {
        // money, four places
        next();
        Value v = ConvertValue(TextValue(t.text), Column{"", SqlType::Money, 8, 19, 4});
        return Literal(v, false);
    }
    if (t.kind == TokenKind::Number) {
        next();
        Value v =
            t.text.size() > 1 && (t.text[1] == 'x' || t.text[1] == 'X') ? BinaryLiteral(t) : NumericLiteral(t.text);
        return Literal(v, false);
    }
    if (t.kind == TokenKind::String) {
        next();
        // a literal without N is varchar: in the code page, as it is read
        Value v = TextValue(t.national ? t.text : AsVarchar(t.text));
        v.national = t.national;
        return Literal(v, t.national);
    }
    if (t.kind == TokenKind::Word && UpperAscii(t.text) == "NULL") {
        next();
        Expr null = Literal(NullValue(), false);
        null.bareNull = true;
        return null;
    }
    if (t.kind == TokenKind::Variable) {
        next();
        const std::string name = UpperAscii(t.text);
        std::optional<Value> known = facts_.variable ? facts_.variable(name) : std::nullopt;
        if (!known) {
            throw MakeErrorAt(t.line, 137, 15, 2, "Must declare the scalar variable \"" + t.text + "\".", true);
        }
        auto variable = facts_.variable;
        return Expr{[variable, name](const RowView&) { return *variable(name); },
                    {},
                    "",
                    false,
                    false,
                    BuiltinResultType(name) ? BuiltinResultType(name)
                    : facts_.variableType   ? facts_.variableType(name)
                                            : std::nullopt};
    }
    if (isWord("EXISTS") && subquery_) {
        next();
        expectSymbol("(");
        SubqueryRows rows = subquery_(*this);
        expectSymbol(")");
        return Expr{[rows](const RowView&) { return IntValue(rows().empty() ? 0 : 1); }, {}, "", false, false};
    }
    if (isSymbol("(") && isWord("SELECT", 1) && subquery_) {
        next();
        return subquery();
    }
    if (isWord("CASE")) return caseExpression();
    if (acceptSymbol("(")) {
        Expr inner = condition();
        expectSymbol(")");
        return inner;
    }
    // COUNT(*) and other function calls
    if ((t.kind == TokenKind::Word) && isSymbol("(", 1)) {
        const std::string fname = UpperAscii(t.text);
        if (fname == "CAST" || fname == "CONVERT" || fname == "TRY_CAST" || fname == "TRY_CONVERT") {
            next();
            return castExpression(fname);
        }
        if (fname == "COUNT" || fname == "COUNT_BIG" || fname == "SUM" || fname == "MIN" || fname == "MAX" ||
            fname == "AVG") {
            next();
            return aggregate(fname == "COUNT_BIG" ? "COUNT" : fname);
        }
        if (fname == "ROW_NUMBER") {
            next();
            return rowNumber();
        }
        // the built-in functions called by name, each between blanks
        static const std::string kFunctions =
            " DB_NAME DB_ID SUSER_SNAME SUSER_NAME USER_NAME HOST_NAME APP_NAME GETDATE GETUTCDATE "
            "SYSDATETIME SERVERPROPERTY LEN UPPER LOWER LTRIM RTRIM TRIM OBJECT_ID OBJECTPROPERTY ISNULL "
            "COALESCE NULLIF IIF REPLACE SUBSTRING LEFT RIGHT CHARINDEX PATINDEX REPLICATE SPACE STUFF "
            "REVERSE QUOTENAME CONCAT CHAR NCHAR ASCII UNICODE STR DATALENGTH NEWID NEWSEQUENTIALID ABS "
            "SIGN FLOOR CEILING SCHEMA_ID SCHEMA_NAME OBJECT_NAME OBJECT_SCHEMA_NAME OBJECT_DEFINITION "
            "COL_LENGTH TYPE_ID DATABASEPROPERTYEX IS_MEMBER IS_SRVROLEMEMBER HAS_PERMS_BY_NAME USER_ID "
            "SUSER_ID ERROR_MESSAGE ERROR_NUMBER ERROR_SEVERITY ERROR_STATE ERROR_LINE ERROR_PROCEDURE "
            "SCOPE_IDENTITY IDENT_CURRENT FORMATMESSAGE ISNUMERIC DATEADD DATEDIFF DATEPART YEAR MONTH DAY "
            "SYSDATETIMEOFFSET TODATETIMEOFFSET SWITCHOFFSET ";
        const bool known = kFunctions.find(" " + fname + " ") != std::string::npos;
        if (!known) {
            throw MakeErrorAt(t.line, 195, 15, 10, "'" + t.text + "' is not a recognized built-in function name.",
                              true);
        }
        next();
        next();
        std::vector<Expr> args;
        if ((fname == "DATEADD" || fname == "DATEDIFF" || fname == "DATEPART") && peek().kind == TokenKind::Word) {
            // the date part: a word, given on as its text
            Value part = TextValue(next().text);
            args.push_back(Expr{[part](const RowView&) { return part; }, {}, "", false, false});
            expectSymbol(",");
        }
        if (!acceptSymbol(")")) {
            do {
                args.push_back(condition());
            } while (acceptSymbol(","));
            expectSymbol(")");
        }
        auto fn = facts_.function;
        std::vector<std::function<Value(const RowView&)>> evals;
        for (const Expr& a : args) evals.push_back(a.eval);
        // the names of the catalogue are nvarchar; text functions give what they are given
        bool national = fname == "DB_NAME" || fname == "SUSER_SNAME" || fname == "HOST_NAME" || fname == "APP_NAME" ||
                        fname == "OBJECT_NAME" || fname == "SCHEMA_NAME" || fname == "QUOTENAME" || fname == "NCHAR" ||
                        fname == "ERROR_MESSAGE" || fname == "OBJECT_DEFINITION";
        for (const Expr& a : args) national = national || a.national;
        Typer typer = [fname, args](const RowView& scope) {
            std::vector<OperandType> operands;
            for (const Expr& a : args) operands.push_back(OperandType{StaticType(a, scope), a.bareNull});
            return FunctionType(fname, operands);
        };
        // where arguments of several types meet, the value is of the type they give
        const bool meets = fname == "ISNULL" || fname == "COALESCE" || fname == "IIF" || fname == "NULLIF";
        Expr call{[fn, fname, evals, typer, meets](const RowView& row) {
                      std::vector<Value> values;
                      for (const auto& e : evals) values.push_back(e(row));
                      const Value v = fn(fname, values);
                      return meets ? InStaticType(v, typer, row) : v;
                  },
                  {},
                  "",
                  national,
                  false,
                  BuiltinResultType(fname)};
        call.typeOf = std::move(typer);
        return call;
    }
    if (isName()) {
        std::vector<std::string> parts{name()};
        while (isSymbol(".") && isName(1)) {
            next();
            parts.push_back(name());
        }
        if (parts.size() >= 2 && isSymbol("(")) {  // a user's scalar function, named with its schema
            next();
            std::vector<std::function<Value(const RowView&)>> evals;
            if (!acceptSymbol(")")) {
                do {
                    evals.push_back(expression().eval);
                } while (acceptSymbol(","));
                expectSymbol(")");
            }
            std::string function = parts[0];
            for (size_t i = 1; i < parts.size(); ++i) function += "." + parts[i];
            auto fn = facts_.function;
            return Expr{[fn, function, evals](const RowView& row) {
                            std::vector<Value> values;
                            for (const auto& e : evals) values.push_back(e(row));
                            return fn(function, values);
                        },
                        {},
                        "",
                        false,
                        false};
        }
        const std::string column = parts.back();
        const std::string table = parts.size() >= 2 ? parts[parts.size() - 2] : "";
        const int line = t.line;
        Expr reference{[column, table, line](const RowView& row) {
                           if (row.columns != nullptr) {
                               for (size_t i = 0; i < row.columns->size(); ++i) {
                                   if (!SameName((*row.columns)[i].name, column)) continue;
                                   if (!table.empty() && row.tables != nullptr && !SameName((*row.tables)[i], table))
                                       continue;
                                   return (*row.values)[i];
                               }
                           }
                           throw MakeErrorAt(line, 207, 16, 1, "Invalid column name '" + column + "'.", true);
                       },
                       Column{column, SqlType::NVarChar, 128}, column, false, false};
        reference.typeOf = [column, table](const RowView& scope) -> std::optional<Column> {
            if (scope.columns == nullptr) return std::nullopt;
            for (size_t i = 0; i < scope.columns->size(); ++i) {
                if (!SameName((*scope.columns)[i].name, column)) continue;
                if (!table.empty() && scope.tables != nullptr && !SameName((*scope.tables)[i], table)) continue;
                return (*scope.columns)[i];
            }
            return std::nullopt;
        };
        return reference;
    }
    syntaxError();
}

}  // namespace standin
