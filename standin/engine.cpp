#include "standin/engine.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "standin/catalog_views.h"
#include "standin/database_files.h"
#include "standin/lexer.h"
#include "standin/sql_parser.h"
#include "standin/text.h"

namespace standin {

namespace {

struct Cancelled {};

// How a statement ended, for its DONE token.
struct Outcome {
    bool hasCount = false;
    uint64_t count = 0;
    uint8_t token = 0xFD;
    uint16_t command = 0;
};

class Batch;
using Run = std::function<Outcome(Batch&)>;

struct Stmt {
    int line = 1;
    Run run;
};

std::string JoinName(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '.';
        out += parts[i];
    }
    return out;
}

const char* KindWord(ObjectKind k) {
    switch (k) {
        case ObjectKind::Table: return "TABLE";
        case ObjectKind::View: return "VIEW";
        case ObjectKind::Procedure: return "PROCEDURE";
        case ObjectKind::Function: return "FUNCTION";
        case ObjectKind::Trigger: return "TRIGGER";
    }
    return "TABLE";
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
}

bool KindFromWord(const std::string& word, ObjectKind& kind) {
    const std::string w = UpperAscii(word);
    if (w == "TABLE")
        kind = ObjectKind::Table;
    else if (w == "VIEW")
        kind = ObjectKind::View;
    else if (w == "PROCEDURE" || w == "PROC")
        kind = ObjectKind::Procedure;
    else if (w == "FUNCTION")
        kind = ObjectKind::Function;
    else if (w == "TRIGGER")
        kind = ObjectKind::Trigger;
    else
        return false;
    return true;
}

Column ComputedColumn(const std::string& name, const std::vector<Value>& values, bool national) {
    bool numbers = !values.empty();
    bool anyValue = false;
    size_t longest = 1;
    for (const Value& v : values) {
        if (v.null) continue;
        anyValue = true;
        if (!v.isNumber) numbers = false;
        longest = std::max(longest, Utf16Length(ValueText(v)));
        for (unsigned char c : v.text) national = national || c >= 0x80;
    }
    if (anyValue && numbers) return Column{name, SqlType::Int, 4};
    if (national)
        return Column{name, SqlType::NVarChar, static_cast<int>(std::min<size_t>(std::max<size_t>(longest, 1), 4000))};
    return Column{name, SqlType::VarChar, static_cast<int>(std::min<size_t>(std::max<size_t>(longest, 1), 8000))};
}

// The parsed SELECT, run each time it executes.
struct SelectQuery {
    std::vector<Expr> items;
    std::vector<std::string> names;
    std::vector<bool> star;  // per item: "*"
    std::vector<std::string> from;
    std::optional<Expr> where;
    std::vector<std::pair<Expr, bool>> order;  // descending?
    std::optional<int64_t> top;
    int line = 1;
};

class Batch {
public:
    Batch(ServerState& st, SessionContext& s, TokenWriter& out, const std::map<std::string, Value>& parameters,
          bool inProcedure)
        : st_(st),
          s_(s),
          out_(out),
          parameters_(parameters),
          doneToken_(inProcedure ? 0xFF : 0xFD),
          inProcedure_(inProcedure) {
        facts_.function = [this](const std::string& name, const std::vector<Value>& args) {
            return function(name, args);
        };
        facts_.variable = [this](const std::string& name) { return variable(name); };
    }

    bool run(const std::string& text) {
        std::vector<Stmt> stmts;
        try {
            const std::vector<Token> tokens = Tokenize(text);
            Parser p(tokens, facts_);
            p.setSubqueryParser([this](Parser& q) {
                SelectQuery query = parseSelectBody(q);
                auto shared = std::make_shared<SelectQuery>(std::move(query));
                return std::function<bool()>([this, shared] { return !select(*shared).rows.empty(); });
            });
            while (!p.atEnd()) {
                if (p.acceptSymbol(";")) continue;
                stmts.push_back(statement(p, stmts.empty()));
            }
        } catch (const LexError& e) {
            Message m{e.number, 1, 15, e.message, e.line, ""};
            out_.message(m, server());
            out_.done(kDoneError | more(), 0, 0, doneToken_);
            return true;
        } catch (const SqlError& e) {
            writeError(e, 1);
            out_.done(kDoneError | more(), 0, 0, doneToken_);
            return true;
        }
        if (stmts.empty()) {
            if (!inProcedure_) out_.done(kDoneFinal, 0, 0);
            return true;
        }
        for (size_t i = 0; i < stmts.size(); ++i) {
            const bool last = i + 1 == stmts.size();
            try {
                if (!runStatement(stmts[i], last)) return true;
            } catch (const Cancelled&) {
                return false;
            }
        }
        return true;
    }

    // Runs one statement and writes its DONE; false when the batch stops.
    bool runStatement(const Stmt& st, bool last) {
        try {
            const Outcome o = st.run(*this);
            uint16_t status = last ? more() : static_cast<uint16_t>(kDoneMore);
            if (o.hasCount && !s_.noCount) status |= kDoneCount;
            if (o.hasCount) s_.rowCount = static_cast<int64_t>(o.count);
            s_.lastError = 0;
            out_.done(status, o.command, o.hasCount ? o.count : 0, o.token == 0xFD ? doneToken_ : o.token);
            return true;
        } catch (const SqlError& e) {
            writeError(e, st.line);
            const bool stop = e.abortsBatch || last;
            out_.done(static_cast<uint16_t>(kDoneError | (stop ? more() : static_cast<uint16_t>(kDoneMore))), 0, 0,
                      doneToken_);
            return !stop;
        }
    }

private:
    uint16_t more() const { return inProcedure_ ? kDoneMore : kDoneFinal; }
    std::string server() const { return st_.settings().serverName; }

    void writeError(const SqlError& e, int line) {
        for (Message m : e.messages) {
            if (m.line == 0 || m.line == 1) m.line = std::max(m.line, line);
            out_.message(m, server());
            s_.lastError = m.number;
        }
    }

    void info(const std::string& text, int number = 0, int line = 1) {
        Message m{number, 1, 0, text, line, ""};
        out_.message(m, server());
    }

    // Names ---------------------------------------------------------------

    // The database a multi-part name points into (under the state lock).
    Database* databaseOf(const std::vector<std::string>& parts) {
        if (parts.size() >= 3 && !parts[parts.size() - 3].empty()) return st_.findDatabase(parts[parts.size() - 3]);
        return st_.findDatabase(s_.database);
    }

    DbObject* findObject(const std::vector<std::string>& parts) {
        Database* db = databaseOf(parts);
        if (db == nullptr) return nullptr;
        auto it = db->objects.find(NameKey(parts.back()));
        return it == db->objects.end() ? nullptr : &it->second;
    }

    // Functions and variables -----------------------------------------------

    Value function(const std::string& name, const std::vector<Value>& args) {
        std::lock_guard<std::recursive_mutex> lock(st_.mutex());
        auto arg = [&](size_t i) { return i < args.size() ? args[i] : NullValue(); };
        if (name == "DB_NAME") {
            if (args.empty()) {
                Database* db = st_.findDatabase(s_.database);
                return TextValue(db ? db->name : s_.database);
            }
            for (Database* db : st_.databases()) {
                if (db->id == arg(0).number) return TextValue(db->name);
            }
            return NullValue();
        }
        if (name == "DB_ID") {
            Database* db = st_.findDatabase(args.empty() ? s_.database : ValueText(arg(0)));
            return db ? IntValue(db->id) : NullValue();
        }
        if (name == "SUSER_SNAME" || name == "SUSER_NAME") return TextValue(s_.login);
        if (name == "USER_NAME") return TextValue("dbo");
        if (name == "HOST_NAME") return s_.hostName.empty() ? NullValue() : TextValue(s_.hostName);
        if (name == "APP_NAME") return TextValue(s_.program);
        if (name == "GETDATE") {
            const std::time_t now = std::time(nullptr);
            char buf[32];
            std::tm tm{};
            localtime_r(&now, &tm);
            (void)std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);  // 19 characters fit
            return TextValue(buf);
        }
        if (name == "SERVERPROPERTY") {
            const std::string p = UpperAscii(ValueText(arg(0)));
            if (p == "PRODUCTVERSION") return TextValue("15.0.2000.5");
            if (p == "SERVERNAME" || p == "MACHINENAME") return TextValue(server());
            if (p == "EDITION") return TextValue("Developer Edition (64-bit)");
            if (p == "COLLATION") return TextValue("SQL_Latin1_General_CP1_CI_AS");
            return NullValue();
        }
        if (name == "LEN") {
            if (arg(0).null) return NullValue();
            std::string t = ValueText(arg(0));
            while (!t.empty() && t.back() == ' ') t.pop_back();
            return IntValue(static_cast<int64_t>(Utf16Length(t)));
        }
        if (name == "UPPER" || name == "LOWER" || name == "LTRIM" || name == "RTRIM") {
            if (arg(0).null) return NullValue();
            std::string t = ValueText(arg(0));
            if (name == "UPPER") return TextValue(UpperText(t));
            if (name == "LOWER") return TextValue(Lower(t));
            if (name == "LTRIM") return TextValue(t.substr(std::min(t.find_first_not_of(' '), t.size())));
            while (!t.empty() && t.back() == ' ') t.pop_back();
            return TextValue(t);
        }
        if (name == "ISNULL" || name == "COALESCE") {
            for (const Value& v : args) {
                if (!v.null) return v;
            }
            return NullValue();
        }
        if (name == "OBJECT_ID") {
            std::vector<std::string> parts;
            try {
                const std::vector<Token> tokens = Tokenize(ValueText(arg(0)));
                Parser p(tokens, facts_);
                parts = p.objectName();
                if (!p.atEnd()) return NullValue();
            } catch (...) {
                return NullValue();
            }
            const DbObject* o = findObject(parts);
            return o ? IntValue(o->id) : NullValue();
        }
        if (name == "OBJECTPROPERTY") {
            const std::string p = UpperAscii(ValueText(arg(1)));
            Database* db = st_.findDatabase(s_.database);
            if (db == nullptr) return NullValue();
            for (const auto& [key, o] : db->objects) {
                if (o.id != arg(0).number) continue;
                ObjectKind k = ObjectKind::Table;
                if (p == "ISUSERTABLE" || p == "ISTABLE")
                    k = ObjectKind::Table;
                else if (p == "ISVIEW")
                    k = ObjectKind::View;
                else if (p == "ISPROCEDURE")
                    k = ObjectKind::Procedure;
                else if (p == "ISTRIGGER")
                    k = ObjectKind::Trigger;
                else if (p == "ISSCALARFUNCTION" || p == "ISTABLEFUNCTION" || p == "ISINLINEFUNCTION")
                    k = ObjectKind::Function;
                else
                    return NullValue();
                return IntValue(o.kind == k ? 1 : 0);
            }
            return NullValue();
        }
        throw MakeError(195, 15, 10, "'" + name + "' is not a recognized built-in function name.");
    }

    std::optional<Value> variable(const std::string& name) {
        for (const auto& [k, v] : parameters_) {
            if (UpperAscii(k) == name) return v;
        }
        if (declared_.count(name) > 0) {
            auto it = values_.find(name);
            return it == values_.end() ? NullValue() : it->second;
        }
        if (name == "@@SPID") return IntValue(s_.spid);
        if (name == "@@VERSION") {
            return TextValue(
                "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)\n\tTalmerin stand-in for tests, no part of the "
                "shipped tool");
        }
        if (name == "@@SERVERNAME") return TextValue(server());
        if (name == "@@TRANCOUNT") return IntValue(s_.tranCount);
        if (name == "@@ROWCOUNT") return IntValue(s_.rowCount);
        if (name == "@@ERROR") return IntValue(s_.lastError);
        if (name == "@@LANGUAGE") return TextValue("us_english");
        if (name == "@@TEXTSIZE") return IntValue(2147483647);
        if (name == "@@MAX_PRECISION") return IntValue(38);
        return std::nullopt;
    }

    // Statements ------------------------------------------------------------

    Stmt statement(Parser& p, bool first) {
        const Token& t = p.peek();
        Stmt st;
        st.line = t.line;
        const std::string w = t.kind == TokenKind::Word ? UpperAscii(t.text) : "";
        if (w == "SELECT")
            st.run = parseSelect(p);
        else if (w == "USE")
            st.run = parseUse(p);
        else if (w == "PRINT")
            st.run = parsePrint(p);
        else if (w == "RAISERROR")
            st.run = parseRaiserror(p);
        else if (w == "SET")
            st.run = parseSet(p);
        else if (w == "EXEC" || w == "EXECUTE") {
            p.next();
            st.run = parseCall(p);
        } else if (w == "KILL")
            st.run = parseKill(p);
        else if (w == "ALTER" && p.isWord("TABLE", 1))
            st.run = parseAlterTable(p);
        else if ((w == "CREATE" && (p.isWord("INDEX", 1) || p.isWord("INDEX", 2) || p.isWord("INDEX", 3))))
            st.run = parseCreateIndex(p);
        else if (w == "CREATE" || w == "ALTER")
            st.run = parseCreate(p, first);
        else if (w == "DROP")
            st.run = parseDrop(p);
        else if (w == "INSERT")
            st.run = parseInsert(p);
        else if (w == "DELETE")
            st.run = parseDelete(p);
        else if (w == "UPDATE")
            st.run = parseUpdate(p);
        else if (w == "TRUNCATE")
            st.run = parseTruncate(p);
        else if (w == "BEGIN" || w == "COMMIT" || w == "ROLLBACK")
            st.run = parseTransactionOrBlock(p);
        else if (w == "WAITFOR")
            st.run = parseWaitfor(p);
        else if (w == "IF")
            st.run = parseIf(p);
        else if (w == "DECLARE")
            st.run = parseDeclare(p);
        else if (w == "RETURN")
            st.run = parseReturn(p);
        else if (w == "GRANT" || w == "REVOKE" || w == "DENY")
            st.run = parsePermission(p);
        else if (first && p.isName())
            st.run = parseCall(p);
        else
            p.syntaxError();
        return st;
    }

    void endOfStatement(Parser& p) {
        if (!p.atStatementEnd()) p.syntaxError();
    }

    // SELECT
    SelectQuery parseSelectBody(Parser& p) {
        SelectQuery query;
        query.line = p.peek().line;
        p.expectWord("SELECT");
        p.acceptWord("ALL");
        if (p.acceptWord("TOP")) {
            const bool paren = p.acceptSymbol("(");
            const Token& n = p.next();
            if (n.kind != TokenKind::Number) p.syntaxErrorAt(n);
            query.top = std::strtoll(n.text.c_str(), nullptr, 10);
            if (paren) p.expectSymbol(")");
        }
        do {
            if (p.acceptSymbol("*")) {
                query.items.push_back(Expr{});
                query.names.emplace_back();
                query.star.push_back(true);
                continue;
            }
            // alias = expression
            if (p.isName() && p.isSymbol("=", 1)) {
                std::string alias = p.name();
                p.next();
                query.items.push_back(p.expression());
                query.names.push_back(alias);
                query.star.push_back(false);
                continue;
            }
            Expr e = p.expression();
            std::string alias = e.name;
            if (p.acceptWord("AS")) {
                if (p.peek().kind == TokenKind::String)
                    alias = p.next().text;
                else
                    alias = p.name();
            } else if (p.isName() && !p.isWord("FROM") && !IsStatementStart(p.peek())) {
                alias = p.name();
            } else if (p.peek().kind == TokenKind::String) {
                alias = p.next().text;
            }
            query.items.push_back(e);
            query.names.push_back(alias);
            query.star.push_back(false);
        } while (p.acceptSymbol(","));
        if (p.acceptWord("FROM")) {
            query.from = p.objectName();
            if (p.acceptWord("AS") || (p.isName() && !IsStatementStart(p.peek()))) p.name();
        }
        if (p.acceptWord("WHERE")) query.where = p.condition();
        if (p.acceptWord("ORDER")) {
            p.expectWord("BY");
            do {
                Expr e = p.expression();
                bool desc = false;
                if (p.acceptWord("DESC"))
                    desc = true;
                else
                    p.acceptWord("ASC");
                query.order.emplace_back(e, desc);
            } while (p.acceptSymbol(","));
        }
        return query;
    }

    Run parseSelect(Parser& p) {
        auto query = std::make_shared<SelectQuery>(parseSelectBody(p));
        endOfStatement(p);
        return [query](Batch& b) {
            ResultSet rs = b.select(*query);
            b.out_.resultSet(rs);
            return Outcome{true, rs.rows.size(), 0xFD, 0xC1};
        };
    }

    // The rows of a FROM source (under no lock; takes it).
    ResultSet source(const std::vector<std::string>& parts, int line) {
        std::lock_guard<std::recursive_mutex> lock(st_.mutex());
        std::optional<ResultSet> view = CatalogView(st_, s_.database, parts);
        if (view) return *view;
        DbObject* o = findObject(parts);
        if (o == nullptr || (o->kind != ObjectKind::Table && o->kind != ObjectKind::View)) {
            SqlError e = MakeError(208, 16, 1, "Invalid object name '" + JoinName(parts) + "'.", true);
            e.messages[0].line = line;
            throw e;
        }
        ResultSet rs;
        for (const TableColumn& c : o->columns) rs.columns.push_back(c.column);
        rs.rows = o->rows;
        return rs;
    }

    ResultSet select(const SelectQuery& query) {
        ResultSet src;
        if (!query.from.empty()) src = source(query.from, query.line);
        std::vector<std::vector<Value>> rows;
        if (query.from.empty()) {
            rows.emplace_back();
        } else {
            for (const auto& r : src.rows) {
                if (query.where) {
                    RowView v{&src.columns, &r};
                    if (!Truthy(query.where->eval(v))) continue;
                }
                rows.push_back(r);
            }
            if (!query.order.empty()) {
                std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
                    for (const auto& [e, desc] : query.order) {
                        const int c =
                            CompareValues(e.eval(RowView{&src.columns, &a}), e.eval(RowView{&src.columns, &b}));
                        if (c != 0) return desc ? c > 0 : c < 0;
                    }
                    return false;
                });
            }
        }
        if (query.top && static_cast<int64_t>(rows.size()) > *query.top) rows.resize(static_cast<size_t>(*query.top));
        ResultSet out;
        // COUNT(*) alone
        if (query.items.size() == 1 && query.items[0].countStar) {
            out.columns.push_back(Column{query.names[0], SqlType::Int, 4});
            out.rows.push_back({IntValue(query.from.empty() ? 1 : static_cast<int64_t>(rows.size()))});
            return out;
        }
        std::vector<std::vector<Value>> projected(rows.size());
        for (size_t i = 0; i < query.items.size(); ++i) {
            if (query.star[i]) {
                if (query.from.empty()) throw MakeError(263, 16, 1, "Must specify table to select from.", true);
                out.columns.insert(out.columns.end(), src.columns.begin(), src.columns.end());
                for (size_t r = 0; r < rows.size(); ++r) {
                    projected[r].insert(projected[r].end(), rows[r].begin(), rows[r].end());
                }
                continue;
            }
            std::vector<Value> values;
            for (const auto& row : rows) {
                RowView v{query.from.empty() ? nullptr : &src.columns, &row};
                values.push_back(query.items[i].eval(v));
            }
            std::optional<Column> typed;
            if (query.items[i].type) {
                for (const Column& c : src.columns) {
                    if (SameName(c.name, query.items[i].type->name)) typed = c;
                }
                if (!typed && !query.from.empty() && rows.empty()) {
                    // validate the column name even when no row came back
                    std::vector<Value> none(src.columns.size());
                    query.items[i].eval(RowView{&src.columns, &none});
                }
            }
            Column c = typed ? *typed : ComputedColumn(query.names[i], values, query.items[i].national);
            c.name = query.names[i];
            out.columns.push_back(c);
            for (size_t r = 0; r < rows.size(); ++r) projected[r].push_back(values[r]);
        }
        out.rows = std::move(projected);
        return out;
    }

    // USE
    Run parseUse(Parser& p) {
        p.expectWord("USE");
        const std::string name = p.name();
        endOfStatement(p);
        return [name](Batch& b) {
            std::string actual;
            std::string old = b.s_.database;
            Engine e(b.st_, b.s_);
            if (!e.useDatabase(name, actual)) {
                throw MakeError(
                    911, 16, 1,
                    "Database '" + name + "' does not exist. Make sure that the name is entered correctly.");
            }
            b.out_.envChange(1, actual, old);
            b.info("Changed database context to '" + actual + "'.", 5701);
            return Outcome{};
        };
    }

    // PRINT
    Run parsePrint(Parser& p) {
        const int line = p.next().line;
        Expr e = p.expression();
        endOfStatement(p);
        return [e, line](Batch& b) {
            b.info(ValueText(e.eval(RowView{})), 0, line);
            return Outcome{};
        };
    }

    // RAISERROR ( message, severity, state [, argument ...] ) [WITH option ...]
    Run parseRaiserror(Parser& p) {
        const int line = p.next().line;
        p.expectSymbol("(");
        Expr msg = p.expression();
        p.expectSymbol(",");
        Expr severity = p.expression();
        p.expectSymbol(",");
        Expr state = p.expression();
        std::vector<Expr> args;
        while (p.acceptSymbol(",")) args.push_back(p.expression());
        p.expectSymbol(")");
        if (p.acceptWord("WITH")) {
            do {
                if (!p.acceptWord("NOWAIT") && !p.acceptWord("LOG") && !p.acceptWord("SETERROR")) p.syntaxError();
            } while (p.acceptSymbol(","));
        }
        endOfStatement(p);
        return [=](Batch& b) {
            const Value m = msg.eval(RowView{});
            const int sev = static_cast<int>(severity.eval(RowView{}).number);
            const int stateNo = static_cast<int>(state.eval(RowView{}).number);
            Message out;
            out.severity = std::clamp(sev, 0, 25);
            out.state = std::clamp(stateNo, 0, 255);
            out.line = line;
            if (m.isNumber) {
                out.number = static_cast<int>(m.number);
                out.text = "Error " + std::to_string(m.number) + ", severity " + std::to_string(sev) + ", state " +
                           std::to_string(stateNo) +
                           " was raised, but no message with that error number was found in sys.messages. If error is "
                           "larger than 50000, make sure the user-defined message is added using sp_addmessage.";
            } else {
                out.number = 50000;
                const std::string f = ValueText(m);
                size_t a = 0;
                for (size_t i = 0; i < f.size(); ++i) {
                    if (f[i] != '%' || i + 1 >= f.size()) {
                        out.text += f[i];
                        continue;
                    }
                    size_t j = i + 1;
                    if (f[j] == '%') {
                        out.text += '%';
                        i = j;
                        continue;
                    }
                    while (j < f.size() && std::string("-+ #0123456789.lhI6").find(f[j]) != std::string::npos) ++j;
                    if (j < f.size() && std::string("sdiuoxX").find(f[j]) != std::string::npos) {
                        out.text += a < args.size() ? ValueText(args[a++].eval(RowView{})) : "(null)";
                        i = j;
                    } else {
                        out.text += f[i];
                    }
                }
            }
            if (out.severity > 10) {
                SqlError e{{out}, false};
                throw e;
            }
            b.out_.message(out, b.server());
            return Outcome{};
        };
    }

    // SET option {ON | OFF | value}
    Run parseSet(Parser& p) {
        p.expectWord("SET");
        static const char* const kSwitches[] = {"ANSI_NULLS",
                                                "ANSI_PADDING",
                                                "ANSI_WARNINGS",
                                                "ANSI_NULL_DFLT_ON",
                                                "ANSI_NULL_DFLT_OFF",
                                                "ARITHABORT",
                                                "ARITHIGNORE",
                                                "CONCAT_NULL_YIELDS_NULL",
                                                "CURSOR_CLOSE_ON_COMMIT",
                                                "FMTONLY",
                                                "FORCEPLAN",
                                                "IMPLICIT_TRANSACTIONS",
                                                "NOCOUNT",
                                                "NOEXEC",
                                                "NUMERIC_ROUNDABORT",
                                                "PARSEONLY",
                                                "QUOTED_IDENTIFIER",
                                                "REMOTE_PROC_TRANSACTIONS",
                                                "SHOWPLAN_ALL",
                                                "SHOWPLAN_TEXT",
                                                "SHOWPLAN_XML",
                                                "STATISTICS",
                                                "XACT_ABORT",
                                                "ANSI_DEFAULTS",
                                                "IDENTITY_INSERT",
                                                "NO_BROWSETABLE"};
        static const char* const kValued[] = {"TEXTSIZE",  "LANGUAGE",     "DATEFORMAT",
                                              "DATEFIRST", "LOCK_TIMEOUT", "DEADLOCK_PRIORITY",
                                              "ROWCOUNT",  "CONTEXT_INFO", "QUERY_GOVERNOR_COST_LIMIT"};
        const Token& first = p.peek();
        const std::string w = UpperAscii(first.text);
        if (first.kind == TokenKind::Variable && p.isSymbol("=", 1)) {
            const std::string name = UpperAscii(p.next().text);
            p.next();
            if (declared_.count(name) == 0) {
                SqlError e = MakeError(137, 15, 1, "Must declare the scalar variable \"" + first.text + "\".", true);
                e.messages[0].line = first.line;
                throw e;
            }
            Expr value = p.expression();
            endOfStatement(p);
            return [name, value](Batch& b) {
                b.values_[name] = value.eval(RowView{});
                return Outcome{};
            };
        }
        if (first.kind != TokenKind::Word) p.syntaxError();
        if (w == "TRANSACTION") {
            p.next();
            p.expectWord("ISOLATION");
            p.expectWord("LEVEL");
            while (!p.atStatementEnd()) p.next();
            return [](Batch&) { return Outcome{}; };
        }
        for (const char* v : kValued) {
            if (w == v) {
                p.next();
                p.next();  // the value
                endOfStatement(p);
                return [](Batch&) { return Outcome{}; };
            }
        }
        bool noCount = false;
        std::vector<std::string> options;
        do {
            const Token& o = p.next();
            if (o.kind != TokenKind::Word) p.syntaxErrorAt(o);
            const std::string u = UpperAscii(o.text);
            bool known = false;
            for (const char* s : kSwitches) known = known || u == s;
            if (!known) {
                throw MakeError(195, 15, 1, "'" + o.text + "' is not a recognized SET option.", true);
            }
            if (u == "STATISTICS") p.next();
            if (u == "IDENTITY_INSERT") p.objectName();
            noCount = noCount || u == "NOCOUNT";
        } while (p.acceptSymbol(","));
        bool on = true;
        if (p.acceptWord("OFF"))
            on = false;
        else if (!p.acceptWord("ON"))
            p.syntaxError();
        endOfStatement(p);
        return [noCount, on](Batch& b) {
            if (noCount) b.s_.noCount = on;
            return Outcome{};
        };
    }

    // EXEC name [arguments] / a procedure named first in a batch
    Run parseCall(Parser& p) {
        const int line = p.peek().line;
        std::vector<std::string> parts = p.objectName();
        std::vector<Expr> args;
        if (!p.atStatementEnd()) {
            do {
                if (p.peek().kind == TokenKind::Variable && p.isSymbol("=", 1)) {
                    p.next();
                    p.next();
                }
                args.push_back(p.expression());
            } while (p.acceptSymbol(","));
        }
        endOfStatement(p);
        return [parts, args, line](Batch& b) {
            const std::string& proc = parts.back();
            if (SameName(proc, "sp_who")) {
                std::optional<Value> filter;
                if (!args.empty()) filter = args[0].eval(RowView{});
                ResultSet rs;
                {
                    std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
                    rs = SessionList(b.st_, b.s_.spid, filter);
                }
                b.out_.resultSet(rs);
                b.out_.done(kDoneCount | kDoneMore, 0xC1, rs.rows.size(), 0xFF);
                b.out_.returnStatus(0);
                return Outcome{false, 0, 0xFE, 0xE0};
            }
            bool exists = false;
            {
                std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
                const DbObject* o = b.findObject(parts);
                exists = o != nullptr && o->kind == ObjectKind::Procedure;
            }
            if (!exists) {
                SqlError e = MakeError(2812, 16, 62, "Could not find stored procedure '" + JoinName(parts) + "'.");
                e.messages[0].line = line;
                throw e;
            }
            b.out_.returnStatus(0);
            return Outcome{false, 0, 0xFE, 0xE0};
        };
    }

    // KILL session-id
    Run parseKill(Parser& p) {
        p.expectWord("KILL");
        const Token& n = p.next();
        if (n.kind != TokenKind::Number || n.text.find('.') != std::string::npos) p.syntaxErrorAt(n);
        const long long spid = std::strtoll(n.text.c_str(), nullptr, 10);
        if (p.acceptWord("WITH")) p.expectWord("STATUSONLY");
        endOfStatement(p);
        return [spid](Batch& b) {
            std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
            if (spid == b.s_.spid) throw MakeError(6104, 16, 1, "Cannot use KILL to kill your own process.");
            if (IsBackgroundSession(static_cast<int>(spid)))
                throw MakeError(6107, 14, 1, "Only user processes can be killed.");
            if (spid > 32767 || !b.st_.killSession(static_cast<int>(spid))) {
                throw MakeError(6106, 16, 2, "Process ID " + std::to_string(spid) + " is not an active process ID.");
            }
            return Outcome{};
        };
    }

    // CREATE DATABASE / TABLE / VIEW / PROCEDURE / FUNCTION / TRIGGER, and ALTER of the last four
    Run parseCreate(Parser& p, bool first) {
        const Token& verb = p.next();
        bool alter = UpperAscii(verb.text) == "ALTER";
        bool orAlter = false;
        if (!alter && p.isWord("OR") && p.isWord("ALTER", 1)) {
            p.next();
            p.next();
            orAlter = true;
        }
        if (!alter && !orAlter && p.isWord("DATABASE")) {
            p.next();
            auto query = std::make_shared<CreateDatabaseRequest>(ParseCreateDatabase(p));
            endOfStatement(p);
            return [query](Batch& b) {
                CreateDatabase(b.st_, *query, b.s_.mayCreateDatabases);
                return Outcome{};
            };
        }
        const Token& kindToken = p.next();
        ObjectKind kind = ObjectKind::Table;
        if (kindToken.kind != TokenKind::Word || !KindFromWord(kindToken.text, kind)) p.syntaxErrorAt(kindToken);
        if ((alter || orAlter) && kind == ObjectKind::Table) p.syntaxErrorAt(kindToken);
        const std::vector<std::string> parts = p.objectName();
        DbObject obj;
        obj.kind = kind;
        obj.name = parts.back();
        std::vector<std::string> parent;
        if (kind == ObjectKind::Table) {
            parseTableBody(p, obj);
            while (p.acceptWord("ON") || p.acceptWord("TEXTIMAGE_ON")) p.name();
            endOfStatement(p);
        } else {
            if (!first) {
                const std::string what = kind == ObjectKind::View        ? "CREATE VIEW"
                                         : kind == ObjectKind::Procedure ? "CREATE/ALTER PROCEDURE"
                                         : kind == ObjectKind::Function  ? "CREATE FUNCTION"
                                                                         : "CREATE TRIGGER";
                SqlError e =
                    MakeError(111, 15, 1, "'" + what + "' must be the first statement in a query batch.", true);
                e.messages[0].line = verb.line;
                throw e;
            }
            if (kind == ObjectKind::Trigger) {
                p.expectWord("ON");
                parent = p.objectName();
            }
            // the body runs to the end of the batch; it is kept, not executed
            bool sawAs = false;
            while (!p.atEnd()) {
                const Token& b = p.next();
                sawAs = sawAs || (b.kind == TokenKind::Word && UpperAscii(b.text) == "AS");
            }
            if (!sawAs) p.syntaxError();
        }
        const int line = verb.line;
        return [parts, obj, parent, alter, orAlter, line](Batch& b) {
            std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
            Database* db = b.databaseOf(parts);
            if (db == nullptr) {
                throw MakeError(2702, 16, 2, "Database '" + parts[parts.size() - 3] + "' does not exist.");
            }
            const std::string key = NameKey(obj.name);
            auto it = db->objects.find(key);
            if (alter) {
                if (it == db->objects.end() || it->second.kind != obj.kind) {
                    SqlError e = MakeError(208, 16, 6, "Invalid object name '" + obj.name + "'.");
                    e.messages[0].line = line;
                    throw e;
                }
                return Outcome{};
            }
            if (orAlter && it != db->objects.end() && it->second.kind == obj.kind) return Outcome{};
            if (it != db->objects.end()) {
                throw MakeError(2714, 16, obj.kind == ObjectKind::Table ? 6 : 3,
                                "There is already an object named '" + obj.name + "' in the database.");
            }
            DbObject o = obj;
            if (o.kind == ObjectKind::Trigger) {
                auto t = db->objects.find(NameKey(parent.back()));
                if (t == db->objects.end() ||
                    (t->second.kind != ObjectKind::Table && t->second.kind != ObjectKind::View)) {
                    throw MakeError(
                        8197, 16, 4,
                        "The object '" + JoinName(parent) + "' does not exist or is invalid for this operation.");
                }
                o.parent = t->second.name;
            }
            o.id = b.st_.newObjectId();
            o.created = Now1900();
            db->objects[key] = o;
            return Outcome{};
        };
    }

    void parseTableBody(Parser& p, DbObject& obj) {
        p.expectSymbol("(");
        parseColumns(p, obj, true);
        p.expectSymbol(")");
    }

    // Column definitions and table constraints, separated by commas.
    void parseColumns(Parser& p, DbObject& obj, bool inParentheses = false) {
        do {
            if (p.isWord("CONSTRAINT") || p.isWord("PRIMARY") || p.isWord("UNIQUE") || p.isWord("FOREIGN") ||
                p.isWord("CHECK") || p.isWord("INDEX")) {
                skipElement(p);
                continue;
            }
            TableColumn c;
            c.column.name = p.name();
            const Token& type = p.next();
            if (type.kind != TokenKind::Word && type.kind != TokenKind::QuotedName) p.syntaxErrorAt(type);
            const std::string t = UpperAscii(type.text);
            int length = 1;
            bool max = false;
            if (p.acceptSymbol("(")) {
                if (p.acceptWord("MAX"))
                    max = true;
                else {
                    const Token& n = p.next();
                    if (n.kind != TokenKind::Number) p.syntaxErrorAt(n);
                    // NOLINTNEXTLINE(cert-err34-c): a Number token is digits; scripts give small lengths
                    length = std::atoi(n.text.c_str());
                    if (p.acceptSymbol(",")) p.next();
                }
                p.expectSymbol(")");
            }
            if (t == "INT" || t == "BIGINT" || t == "SMALLINT" || t == "TINYINT" || t == "BIT") {
                c.column.type = SqlType::Int;
                c.column.length = 4;
            } else if (t == "CHAR" || t == "VARCHAR" || t == "TEXT") {
                c.column.type = SqlType::VarChar;
                c.column.length = max || t == "TEXT" ? 8000 : std::clamp(length, 1, 8000);
            } else {
                c.column.type = SqlType::NVarChar;
                c.column.length = max || (t != "NCHAR" && t != "NVARCHAR") ? 4000 : std::clamp(length, 1, 4000);
            }
            // column attributes
            while (!p.isSymbol(",") && !p.isSymbol(")") && (inParentheses || !p.atStatementEnd())) {
                if (p.atEnd()) p.syntaxError();
                if (p.acceptWord("IDENTITY")) {
                    c.identity = true;
                    if (p.acceptSymbol("(")) {
                        const Token& seed = p.next();
                        obj.nextIdentity = std::strtoll(seed.text.c_str(), nullptr, 10);
                        while (!p.acceptSymbol(")")) {
                            if (p.atEnd()) p.syntaxError();
                            p.next();
                        }
                    }
                } else if (p.isWord("NOT") && p.isWord("NULL", 1)) {
                    p.next();
                    p.next();
                    c.notNull = true;
                } else if (p.acceptSymbol("(")) {
                    int depth = 1;
                    while (depth > 0) {
                        if (p.atEnd()) p.syntaxError();
                        if (p.isSymbol("(")) ++depth;
                        if (p.isSymbol(")")) --depth;
                        p.next();
                    }
                } else {
                    p.next();
                }
            }
            for (const TableColumn& other : obj.columns) {
                if (SameName(other.column.name, c.column.name)) {
                    throw MakeError(2705, 16, 3,
                                    "Column names in each table must be unique. Column name '" + c.column.name +
                                        "' in table '" + obj.name + "' is specified more than once.",
                                    false);
                }
            }
            obj.columns.push_back(c);
        } while (p.acceptSymbol(","));
    }

    void skipElement(Parser& p) {
        int depth = 0;
        while (true) {
            if (p.atEnd()) p.syntaxError();
            if (depth == 0 && (p.isSymbol(",") || p.isSymbol(")"))) return;
            if (p.isSymbol("(")) ++depth;
            if (p.isSymbol(")")) --depth;
            p.next();
        }
    }

    // DROP DATABASE / TABLE / VIEW / PROCEDURE / FUNCTION / TRIGGER [IF EXISTS] name [, name ...]
    Run parseDrop(Parser& p) {
        p.expectWord("DROP");
        if (p.acceptWord("DATABASE")) {
            bool ifExists = false;
            if (p.isWord("IF") && p.isWord("EXISTS", 1)) {
                p.next();
                p.next();
                ifExists = true;
            }
            std::vector<std::string> names;
            do {
                names.push_back(p.name());
            } while (p.acceptSymbol(","));
            endOfStatement(p);
            return [names, ifExists](Batch& b) {
                SqlError errors;
                for (const std::string& n : names) {
                    try {
                        DropDatabase(b.st_, n, ifExists);
                    } catch (const SqlError& e) {
                        errors.messages.insert(errors.messages.end(), e.messages.begin(), e.messages.end());
                    }
                }
                if (!errors.messages.empty()) throw errors;
                return Outcome{};
            };
        }
        const Token& kindToken = p.next();
        ObjectKind kind = ObjectKind::Table;
        if (kindToken.kind != TokenKind::Word || !KindFromWord(kindToken.text, kind)) p.syntaxErrorAt(kindToken);
        bool ifExists = false;
        if (p.isWord("IF") && p.isWord("EXISTS", 1)) {
            p.next();
            p.next();
            ifExists = true;
        }
        std::vector<std::vector<std::string>> names;
        do {
            names.push_back(p.objectName());
        } while (p.acceptSymbol(","));
        endOfStatement(p);
        return [names, kind, ifExists](Batch& b) {
            std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
            SqlError errors;
            for (const auto& parts : names) {
                Database* db = b.databaseOf(parts);
                auto it = db ? db->objects.find(NameKey(parts.back())) : std::map<std::string, DbObject>::iterator();
                if (db == nullptr || it == db->objects.end()) {
                    if (!ifExists) {
                        errors.messages.push_back(
                            MakeError(3701, 11, 5,
                                      "Cannot drop the " + Lower(KindWord(kind)) + " '" + JoinName(parts) +
                                          "', because it does not exist or you do not have permission.")
                                .messages[0]);
                    }
                    continue;
                }
                if (it->second.kind != kind) {
                    const std::string n = JoinName(parts);
                    errors.messages.push_back(MakeError(3705, 16, 1,
                                                        std::string("Cannot use DROP ") + KindWord(kind) + " with '" +
                                                            n + "' because '" + n + "' is a " +
                                                            Lower(KindWord(it->second.kind)) + ". Use DROP " +
                                                            KindWord(it->second.kind) + ".")
                                                  .messages[0]);
                    continue;
                }
                const std::string dropped = it->second.name;
                db->objects.erase(it);
                if (kind == ObjectKind::Table) {  // its triggers go with it
                    for (auto o = db->objects.begin(); o != db->objects.end();) {
                        if (o->second.kind == ObjectKind::Trigger && SameName(o->second.parent, dropped))
                            o = db->objects.erase(o);
                        else
                            ++o;
                    }
                }
            }
            if (!errors.messages.empty()) throw errors;
            return Outcome{};
        };
    }

    // The table a data statement changes (under the lock).
    DbObject& targetTable(const std::vector<std::string>& parts, int line) {
        DbObject* o = findObject(parts);
        if (o == nullptr || o->kind != ObjectKind::Table) {
            SqlError e = MakeError(208, 16, 1, "Invalid object name '" + JoinName(parts) + "'.", true);
            e.messages[0].line = line;
            throw e;
        }
        return *o;
    }

    static Value Convert(const TableColumn& c, const Value& v, const std::string& table) {
        if (v.null) {
            if (c.notNull) {
                throw MakeError(515, 16, 2,
                                "Cannot insert the value NULL into column '" + c.column.name + "', table '" + table +
                                    "'; column does not allow nulls. INSERT fails.");
            }
            return v;
        }
        if (c.column.type == SqlType::Int) {
            if (v.isNumber) return v;
            char* end = nullptr;
            const long long n = std::strtoll(v.text.c_str(), &end, 10);
            if (v.text.empty() || *end != '\0') {
                throw MakeError(
                    245, 16, 1,
                    "Conversion failed when converting the varchar value '" + v.text + "' to data type int.");
            }
            return IntValue(n);
        }
        return TextValue(ValueText(v));
    }

    // INSERT [INTO] name [(columns)] {VALUES (...) [, (...)] | SELECT ...}
    Run parseInsert(Parser& p) {
        const int line = p.next().line;
        p.acceptWord("INTO");
        const std::vector<std::string> parts = p.objectName();
        std::vector<std::string> columns;
        if (p.isSymbol("(") && !p.isWord("SELECT", 1)) {
            p.next();
            do {
                columns.push_back(p.name());
            } while (p.acceptSymbol(","));
            p.expectSymbol(")");
        }
        std::vector<std::vector<Expr>> values;
        std::shared_ptr<SelectQuery> query;
        if (p.acceptWord("VALUES")) {
            do {
                p.expectSymbol("(");
                std::vector<Expr> row;
                do {
                    row.push_back(p.expression());
                } while (p.acceptSymbol(","));
                p.expectSymbol(")");
                values.push_back(row);
            } while (p.acceptSymbol(","));
        } else if (p.isWord("SELECT")) {
            query = std::make_shared<SelectQuery>(parseSelectBody(p));
        } else if (p.acceptWord("DEFAULT")) {
            p.expectWord("VALUES");
            values.emplace_back();
        } else {
            p.syntaxError();
        }
        endOfStatement(p);
        return [parts, columns, values, query, line](Batch& b) {
            std::vector<std::vector<Value>> input;
            if (query) {
                input = b.select(*query).rows;
            } else {
                for (const auto& row : values) {
                    std::vector<Value> r;
                    for (const Expr& e : row) r.push_back(e.eval(RowView{}));
                    input.push_back(r);
                }
            }
            std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
            DbObject& t = b.targetTable(parts, line);
            // which table column each value goes to
            std::vector<size_t> targets;
            if (columns.empty()) {
                for (size_t i = 0; i < t.columns.size(); ++i) {
                    if (!t.columns[i].identity) targets.push_back(i);
                }
            } else {
                for (const std::string& c : columns) {
                    size_t i = 0;
                    while (i < t.columns.size() && !SameName(t.columns[i].column.name, c)) ++i;
                    if (i == t.columns.size()) throw MakeError(207, 16, 1, "Invalid column name '" + c + "'.", true);
                    if (t.columns[i].identity) {
                        throw MakeError(544, 16, 1,
                                        "Cannot insert explicit value for identity column in table '" + t.name +
                                            "' when IDENTITY_INSERT is set to OFF.");
                    }
                    targets.push_back(i);
                }
            }
            std::vector<std::vector<Value>> added;
            for (const auto& r : input) {
                const bool defaults = r.empty() && !query;
                if (!defaults && r.size() != targets.size()) {
                    if (!columns.empty() && r.size() < targets.size()) {
                        throw MakeError(109, 15, 1,
                                        "There are more columns in the INSERT statement than values specified in the "
                                        "VALUES clause. The number of values in the VALUES clause must match the "
                                        "number of columns specified in the INSERT statement.");
                    }
                    if (!columns.empty()) {
                        throw MakeError(110, 15, 1,
                                        "There are fewer columns in the INSERT statement than values specified in the "
                                        "VALUES clause. The number of values in the VALUES clause must match the "
                                        "number of columns specified in the INSERT statement.");
                    }
                    throw MakeError(213, 16, 1,
                                    "Column name or number of supplied values does not match table definition.");
                }
                std::vector<Value> row(t.columns.size(), NullValue());
                std::vector<bool> given(t.columns.size(), false);
                for (size_t k = 0; k < r.size(); ++k) {
                    row[targets[k]] = Convert(t.columns[targets[k]], r[k], t.name);
                    given[targets[k]] = true;
                }
                for (size_t i = 0; i < t.columns.size(); ++i) {
                    if (!t.columns[i].identity && !given[i]) row[i] = Convert(t.columns[i], NullValue(), t.name);
                }
                added.push_back(row);
            }
            // identities are drawn only once every row has passed its checks
            for (auto& r : added) {
                for (size_t i = 0; i < t.columns.size(); ++i) {
                    if (t.columns[i].identity) r[i] = IntValue(t.nextIdentity++);
                }
                t.rows.push_back(r);
            }
            return Outcome{true, added.size(), 0xFD, 0xC3};
        };
    }

    // DELETE [FROM] name [WHERE condition]
    Run parseDelete(Parser& p) {
        const int line = p.next().line;
        p.acceptWord("FROM");
        const std::vector<std::string> parts = p.objectName();
        std::optional<Expr> where;
        if (p.acceptWord("WHERE")) where = p.condition();
        endOfStatement(p);
        return [parts, where, line](Batch& b) {
            std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
            DbObject& t = b.targetTable(parts, line);
            std::vector<Column> cols;
            for (const TableColumn& c : t.columns) cols.push_back(c.column);
            const size_t before = t.rows.size();
            std::vector<std::vector<Value>> kept;
            for (const auto& r : t.rows) {
                if (where && !Truthy(where->eval(RowView{&cols, &r}))) kept.push_back(r);
            }
            t.rows = std::move(kept);
            return Outcome{true, before - t.rows.size(), 0xFD, 0xC4};
        };
    }

    // UPDATE name SET column = expression [, ...] [WHERE condition]
    Run parseUpdate(Parser& p) {
        const int line = p.next().line;
        const std::vector<std::string> parts = p.objectName();
        p.expectWord("SET");
        std::vector<std::pair<std::string, Expr>> sets;
        do {
            std::string c = p.name();
            p.expectSymbol("=");
            sets.emplace_back(c, p.expression());
        } while (p.acceptSymbol(","));
        std::optional<Expr> where;
        if (p.acceptWord("WHERE")) where = p.condition();
        endOfStatement(p);
        return [parts, sets, where, line](Batch& b) {
            std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
            DbObject& t = b.targetTable(parts, line);
            std::vector<Column> cols;
            for (const TableColumn& c : t.columns) cols.push_back(c.column);
            std::vector<size_t> targets;
            for (const auto& [name, e] : sets) {
                size_t i = 0;
                while (i < cols.size() && !SameName(cols[i].name, name)) ++i;
                if (i == cols.size()) throw MakeError(207, 16, 1, "Invalid column name '" + name + "'.", true);
                targets.push_back(i);
            }
            std::vector<std::vector<Value>> rows = t.rows;
            uint64_t count = 0;
            for (auto& r : rows) {
                if (where && !Truthy(where->eval(RowView{&cols, &r}))) continue;
                const std::vector<Value> old = r;
                for (size_t k = 0; k < sets.size(); ++k) {
                    r[targets[k]] = Convert(t.columns[targets[k]], sets[k].second.eval(RowView{&cols, &old}), t.name);
                }
                ++count;
            }
            t.rows = std::move(rows);
            return Outcome{true, count, 0xFD, 0xC5};
        };
    }

    Run parseTruncate(Parser& p) {
        const int line = p.next().line;
        p.expectWord("TABLE");
        const std::vector<std::string> parts = p.objectName();
        endOfStatement(p);
        return [parts, line](Batch& b) {
            std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
            b.targetTable(parts, line).rows.clear();
            return Outcome{};
        };
    }

    // BEGIN TRAN / COMMIT / ROLLBACK, and BEGIN ... END blocks
    Run parseTransactionOrBlock(Parser& p) {
        const std::string w = UpperAscii(p.next().text);
        const bool tranWord = p.acceptWord("TRAN") || p.acceptWord("TRANSACTION") || p.acceptWord("WORK");
        if (w == "BEGIN" && !tranWord) {
            auto body = std::make_shared<std::vector<Stmt>>();
            while (!p.acceptWord("END")) {
                if (p.atEnd()) p.syntaxError();
                if (p.acceptSymbol(";")) continue;
                body->push_back(statement(p, false));
            }
            return [body](Batch& b) {
                for (const Stmt& s : *body) {
                    if (!b.runStatement(s, false)) throw SqlError{{}, true};
                }
                return Outcome{};
            };
        }
        if (tranWord && p.isName() && !p.atStatementEnd()) p.name();
        endOfStatement(p);
        return [w](Batch& b) {
            if (w == "BEGIN") {
                ++b.s_.tranCount;
            } else if (b.s_.tranCount == 0) {
                if (w == "COMMIT")
                    throw MakeError(3902, 16, 1,
                                    "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
                throw MakeError(3903, 16, 1,
                                "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
            } else {
                b.s_.tranCount = w == "COMMIT" ? b.s_.tranCount - 1 : 0;
            }
            return Outcome{};
        };
    }

    // WAITFOR DELAY 'hh:mm:ss'
    Run parseWaitfor(Parser& p) {
        p.expectWord("WAITFOR");
        p.expectWord("DELAY");
        const Token& t = p.next();
        if (t.kind != TokenKind::String) p.syntaxErrorAt(t);
        int h = 0;
        int m = 0;
        int s = 0;
        // NOLINTNEXTLINE(cert-err34-c): the count of fields read is checked; the tests send only short delays
        if (std::sscanf(t.text.c_str(), "%d:%d:%d", &h, &m, &s) < 2) {
            throw MakeError(148, 15, 1, "Incorrect time syntax in time string '" + t.text + "' used with WAITFOR.",
                            true);
        }
        const int seconds = h * 3600 + m * 60 + s;
        endOfStatement(p);
        return [seconds](Batch& b) {
            if (b.s_.wait && !b.s_.wait(seconds)) throw Cancelled{};
            return Outcome{};
        };
    }

    // DECLARE @name type [= value] [, ...]
    Run parseDeclare(Parser& p) {
        p.expectWord("DECLARE");
        std::vector<std::pair<std::string, std::optional<Expr>>> vars;
        do {
            const Token& v = p.next();
            if (v.kind != TokenKind::Variable) p.syntaxErrorAt(v);
            const std::string name = UpperAscii(v.text);
            if (declared_.count(name) > 0) {
                SqlError e = MakeError(134, 15, 1,
                                       "The variable name '" + v.text +
                                           "' has already been declared. Variable names must be unique within a query "
                                           "batch or stored procedure.",
                                       true);
                e.messages[0].line = v.line;
                throw e;
            }
            p.acceptWord("AS");
            const Token& type = p.next();
            if (type.kind != TokenKind::Word) p.syntaxErrorAt(type);
            if (p.acceptSymbol("(")) {
                while (!p.acceptSymbol(")")) {
                    if (p.atEnd()) p.syntaxError();
                    p.next();
                }
            }
            declared_.insert(name);
            std::optional<Expr> init;
            if (p.acceptSymbol("=")) init = p.expression();
            vars.emplace_back(name, init);
        } while (p.acceptSymbol(","));
        endOfStatement(p);
        return [vars](Batch& b) {
            for (const auto& [name, init] : vars) b.values_[name] = init ? init->eval(RowView{}) : NullValue();
            return Outcome{};
        };
    }

    // RETURN ends the batch
    Run parseReturn(Parser& p) {
        p.expectWord("RETURN");
        endOfStatement(p);
        return [](Batch&) -> Outcome { throw SqlError{{}, true}; };
    }

    // GRANT / REVOKE / DENY: permissions are not modelled; the object, when
    // one is named, must exist
    Run parsePermission(Parser& p) {
        const int line = p.next().line;
        std::vector<std::string> object;
        int depth = 0;
        while (!p.atEnd() &&
               !(depth == 0 &&
                 (p.isSymbol(";") || (IsStatementStart(p.peek()) && !p.isWord("SELECT") && !p.isWord("INSERT") &&
                                      !p.isWord("UPDATE") && !p.isWord("DELETE") && !p.isWord("EXECUTE") &&
                                      !p.isWord("EXEC") && !p.isWord("ALTER") && !p.isWord("CREATE"))))) {
            if (p.isSymbol("(")) ++depth;
            if (p.isSymbol(")")) --depth;
            if (depth == 0 && p.acceptWord("ON")) {
                if (p.isSymbol("::", 1)) {
                    p.next();
                    p.next();
                }
                object = p.objectName();
                continue;
            }
            p.next();
        }
        return [object, line](Batch& b) {
            if (object.empty()) return Outcome{};
            std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
            if (b.findObject(object) == nullptr) {
                SqlError e = MakeError(15151, 16, 1,
                                       "Cannot find the object '" + object.back() +
                                           "', because it does not exist or you do not have permission.");
                e.messages[0].line = line;
                throw e;
            }
            return Outcome{};
        };
    }

    // ALTER TABLE name {ADD column definitions | other changes}
    Run parseAlterTable(Parser& p) {
        const int line = p.next().line;
        p.expectWord("TABLE");
        const std::vector<std::string> parts = p.objectName();
        DbObject added;
        if (p.isWord("ADD") && !p.isWord("CONSTRAINT", 1) && !p.isWord("PRIMARY", 1) && !p.isWord("UNIQUE", 1) &&
            !p.isWord("FOREIGN", 1) && !p.isWord("CHECK", 1) && !p.isWord("DEFAULT", 1)) {
            p.next();
            parseColumns(p, added);
        }
        p.skipToStatementEnd();
        return [parts, added, line](Batch& b) {
            std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
            DbObject* t = b.findObject(parts);
            if (t == nullptr || t->kind != ObjectKind::Table) {
                SqlError e = MakeError(4902, 16, 1,
                                       "Cannot find the object \"" + JoinName(parts) +
                                           "\" because it does not exist or you do not have permissions.");
                e.messages[0].line = line;
                throw e;
            }
            for (const TableColumn& c : added.columns) {
                for (const TableColumn& old : t->columns) {
                    if (SameName(old.column.name, c.column.name)) {
                        throw MakeError(2705, 16, 4,
                                        "Column names in each table must be unique. Column name '" + c.column.name +
                                            "' in table '" + t->name + "' is specified more than once.");
                    }
                }
            }
            for (const TableColumn& c : added.columns) {
                t->columns.push_back(c);
                for (auto& r : t->rows) r.push_back(NullValue());
            }
            return Outcome{};
        };
    }

    // CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX name ON table (columns): indexes
    // are not kept, but the table must exist
    Run parseCreateIndex(Parser& p) {
        const int line = p.next().line;
        p.acceptWord("UNIQUE");
        if (!p.acceptWord("CLUSTERED")) p.acceptWord("NONCLUSTERED");
        p.expectWord("INDEX");
        p.name();
        p.expectWord("ON");
        const std::vector<std::string> parts = p.objectName();
        p.skipToStatementEnd();
        return [parts, line](Batch& b) {
            std::lock_guard<std::recursive_mutex> lock(b.st_.mutex());
            DbObject* t = b.findObject(parts);
            if (t == nullptr || (t->kind != ObjectKind::Table && t->kind != ObjectKind::View)) {
                SqlError e = MakeError(1088, 16, 12,
                                       "Cannot find the object \"" + JoinName(parts) +
                                           "\" because it does not exist or you do not have permissions.");
                e.messages[0].line = line;
                throw e;
            }
            return Outcome{};
        };
    }

    // IF condition statement [ELSE statement]
    Run parseIf(Parser& p) {
        p.expectWord("IF");
        Expr cond = p.condition();
        auto then = std::make_shared<Stmt>(statement(p, false));
        std::shared_ptr<Stmt> otherwise;
        p.acceptSymbol(";");
        if (p.acceptWord("ELSE")) otherwise = std::make_shared<Stmt>(statement(p, false));
        return [cond, then, otherwise](Batch& b) {
            const Stmt* chosen = Truthy(cond.eval(RowView{})) ? then.get() : otherwise.get();
            if (chosen != nullptr && !b.runStatement(*chosen, false)) throw SqlError{{}, true};
            return Outcome{};
        };
    }

    ServerState& st_;
    SessionContext& s_;
    TokenWriter& out_;
    const std::map<std::string, Value>& parameters_;
    std::set<std::string> declared_;       // variables DECLAREd so far (parse time)
    std::map<std::string, Value> values_;  // their values (run time)
    uint8_t doneToken_;
    bool inProcedure_;
    SessionFacts facts_;
};

}  // namespace

bool Engine::useDatabase(const std::string& name, std::string& actualName) {
    std::lock_guard<std::recursive_mutex> lock(state_.mutex());
    Database* db = state_.findDatabase(name);
    if (db == nullptr) return false;
    actualName = db->name;
    session_.database = db->name;
    if (session_.entry) session_.entry->database = db->name;
    return true;
}

bool Engine::runBatch(const std::string& text, TokenWriter& out, const std::map<std::string, Value>& parameters,
                      bool inProcedure) {
    Batch b(state_, session_, out, parameters, inProcedure);
    return b.run(text);
}

}  // namespace standin
