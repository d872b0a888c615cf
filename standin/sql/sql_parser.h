// A cursor over the tokens of a batch, with the pieces of T-SQL grammar that
// several statements share: names, expressions, search conditions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "standin/engine/values.h"
#include "standin/sql/lexer.h"

namespace standin {

// An error of a statement: SQL Server's messages, and whether the rest of
// the batch is skipped.
struct SqlError {
    std::vector<Message> messages;
    bool abortsBatch = false;
    bool raised = false;          // by RAISERROR, which SET XACT_ABORT leaves alone
    bool endsConnection = false;  // a fatal one (severity 20 and above): the server closes the connection
    bool noWait = false;          // RAISERROR ... WITH NOWAIT: sent at once, not held to the batch's end
};

SqlError MakeError(int number, int severity, int state, const std::string& text, bool abortsBatch = false);
// The same, reported at a line of the batch other than its statement's first.
SqlError MakeErrorAt(int line, int number, int severity, int state, const std::string& text, bool abortsBatch = false);

// The columns and values of the row an expression is evaluated against.
struct RowView {
    const std::vector<Column>* columns = nullptr;
    const std::vector<Value>* values = nullptr;
    // The rows of the row's group, for aggregates (null: the row alone).
    const std::vector<std::vector<Value>>* group = nullptr;
    // All rows of the query and this row's place among them, for ROW_NUMBER.
    const std::vector<std::vector<Value>>* all = nullptr;
    size_t index = 0;
    // Per column, the alias of the table it comes from, for qualified names.
    const std::vector<std::string>* tables = nullptr;
};

// What expressions may ask of the running session.
struct SessionFacts {
    std::function<Value(const std::string& name, const std::vector<Value>& args)> function;
    std::function<std::optional<Value>(const std::string& variable)> variable;
    // The type a variable was declared with, where the stand-in knows it.
    std::function<std::optional<Column>(const std::string& variable)> variableType;
};

class Parser;
// Parses "SELECT ..." inside EXISTS ( ), IN ( ) or ( ) as a value; supplied
// by the statement layer. What it gives runs the query and yields its rows.
using SubqueryRows = std::function<std::vector<std::vector<Value>>()>;
using SubqueryParser = std::function<SubqueryRows(Parser&)>;

// The type an expression has before evaluation, told from the columns of
// the row it will see (a RowView without values); none when it is known only
// from the values.
using Typer = std::function<std::optional<Column>(const RowView&)>;

struct Expr {
    std::function<Value(const RowView&)> eval;
    std::optional<Column> type;  // known column type, when it is a bare column
    std::string name;            // default column name
    bool national = false;       // yields Unicode text
    bool countStar = false;      // COUNT(*)
    // The type SQL Server gives a built-in function or @@ variable, where fixed
    std::optional<Column> result = std::nullopt;
    Typer typeOf = nullptr;  // the type, where it follows the operands' (computed forms)
    bool bareNull = false;   // the literal NULL, which takes the type of what it meets
};

// The expression's type before any row: its known result type or what its
// operands give; none when the stand-in takes it from the values.
std::optional<Column> StaticType(const Expr& e, const RowView& scope);
// The value in its expression's static type, where there is one (CASE,
// COALESCE: each arm's value converted as SQL Server converts it).
Value InStaticType(const Value& v, const Typer& typer, const RowView& row);

std::string ValueText(const Value& v);
// The value converted as CAST and CONVERT do (style: CONVERT's third
// argument, -1 when none): as a column takes it, and besides between binary
// and text, cut to the type's length; throws SqlError 245 and its kin.
Value CastValue(const Value& v, const Column& type, int style = -1);
// The value as a parameter of the type holds it: converted as on
// assignment, a text cut to the type's length; a text that does not read as
// the type is 8114.
Value ParameterValue(const Value& v, const Column& type);
// a + b (or a - b): numbers added, texts and binaries joined, text with a
// number converted to int (245 when it is none).
Value AddValues(const Value& a, const Value& b, bool plus);
// LIKE's match: % any run, _ any one, [set] and [^set]; case-free as the collation.
bool LikeMatch(const std::string& text, const std::string& pattern, int escape = -1);
bool Truthy(const Value& v);
// Compares as the server does: numbers by value, texts by the collation.
int CompareValues(const Value& a, const Value& b);

class Parser {
public:
    Parser(const std::vector<Token>& tokens, const SessionFacts& facts) : t_(tokens), facts_(facts) {}
    void setSubqueryParser(SubqueryParser p) { subquery_ = std::move(p); }

    const Token& peek(size_t ahead = 0) const;
    const Token& next();
    size_t position() const { return pos_; }
    void seek(size_t pos) { pos_ = pos; }
    bool atEnd() const { return peek().kind == TokenKind::End; }

    bool isWord(const char* word, size_t ahead = 0) const;  // keyword, case-free
    bool acceptWord(const char* word);
    void expectWord(const char* word);
    bool isSymbol(const char* symbol, size_t ahead = 0) const;
    bool acceptSymbol(const char* symbol);
    void expectSymbol(const char* symbol);

    // A statement boundary: end of batch, ';' or the first word of a statement.
    bool atStatementEnd() const;
    void skipToStatementEnd();  // balanced parentheses
    void skipParenthesized();   // past the ")" that closes a "(" just taken

    // One name (regular or delimited identifier).
    bool isName(size_t ahead = 0) const;
    std::string name();
    // A multi-part name: server.database.schema.object, parts may be empty.
    std::vector<std::string> objectName();

    Expr expression();
    Expr condition();  // search condition of WHERE / IF
    // A data type: int, varchar(n), nvarchar(max), decimal(p, s), xml(schema), ...;
    // character and binary types without a length get defaultLength.
    Column typeName(int defaultLength = 1);
    // A level of nesting (an expression, a statement inside another) begins
    // and ends; too deep a one is error 191. A parse that fails ends them all.
    void enter();
    void leave() { --depth_; }

    // How many aggregate calls (SUM, COUNT, ...) have been parsed so far.
    int aggregates() const { return aggregates_; }
    // How many ROW_NUMBER calls, which number a row among all the query's.
    int rowNumbers() const { return rowNumbers_; }

    // "Incorrect syntax near ..." for the current token.
    [[noreturn]] void syntaxError() const;
    [[noreturn]] void syntaxErrorAt(const Token& t) const;

private:
    Expr orTerm();
    Expr andTerm();
    Expr notTerm();
    Expr comparison();
    Expr bitwise();
    Expr additive();
    Expr multiplicative();
    Expr unary();
    Expr primary();
    Expr predicate(Expr left);  // [NOT] IN / LIKE / BETWEEN after an operand
    Expr caseExpression();
    Expr castExpression(const std::string& function);  // CAST / CONVERT / TRY_CAST / TRY_CONVERT
    Expr aggregate(const std::string& function);
    Expr rowNumber();
    Expr subquery();  // ( SELECT ... ) as a value

    const std::vector<Token>& t_;
    const SessionFacts& facts_;
    SubqueryParser subquery_;
    size_t pos_ = 0;
    int aggregates_ = 0;
    int rowNumbers_ = 0;
    int depth_ = 0;
};

bool IsStatementStart(const Token& t);

}  // namespace standin
