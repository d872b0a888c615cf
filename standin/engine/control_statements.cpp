#include "standin/engine/control_statements.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "standin/engine/catalog_statements.h"
#include "standin/engine/conversions.h"
#include "standin/text.h"

namespace standin {

// IF condition statement [ELSE statement]
Run IfStatement(Parser& p, Batch& batch) {
    p.expectWord("IF");
    Expr cond = p.condition();
    auto then = std::make_shared<Stmt>(batch.statement(p, false));
    std::shared_ptr<Stmt> otherwise;
    p.acceptSymbol(";");
    if (p.acceptWord("ELSE")) otherwise = std::make_shared<Stmt>(batch.statement(p, false));
    return [cond, then, otherwise](Batch& b) {
        const Stmt* chosen = Truthy(cond.eval(RowView{})) ? then.get() : otherwise.get();
        if (chosen != nullptr && !b.runStatement(*chosen, false)) throw SqlError{{}, true};
        return Outcome{};
    };
}

namespace {

// The ON or OFF that ends a SET statement.
bool OnOrOff(Parser& p) {
    bool on = true;
    if (p.acceptWord("OFF"))
        on = false;
    else if (!p.acceptWord("ON"))
        p.syntaxError();
    EndOfStatement(p);
    return on;
}

}  // namespace

// DECLARE @name type [= value] [, ...]
Run DeclareStatement(Parser& p, Batch& batch) {
    p.expectWord("DECLARE");
    std::vector<std::pair<std::string, std::optional<Expr>>> vars;
    do {
        const Token& v = p.next();
        if (v.kind != TokenKind::Variable) p.syntaxErrorAt(v);
        const std::string name = UpperAscii(v.text);
        if (batch.isDeclared(name)) {
            throw MakeErrorAt(v.line, 134, 15, 1,
                              "The variable name '" + v.text +
                                  "' has already been declared. Variable names must be unique within a query "
                                  "batch or stored procedure.",
                              true);
        }
        p.acceptWord("AS");
        std::optional<Column> type;
        if (p.isWord("TABLE") || p.isWord("CURSOR")) {  // table variables and cursors: their type is not kept
            p.next();
            if (p.acceptSymbol("(")) p.skipParenthesized();
        } else {
            if (!p.isName()) p.syntaxError();
            type = p.typeName();
            type->name = name;
        }
        batch.declare(name, type);
        std::optional<Expr> init;
        if (p.acceptSymbol("=")) init = p.expression();
        vars.emplace_back(name, init);
    } while (p.acceptSymbol(","));
    EndOfStatement(p);
    return [vars](Batch& b) {
        for (const auto& [name, init] : vars) b.assign(name, init ? init->eval(RowView{}) : NullValue());
        Outcome declared;
        declared.silent = true;
        return declared;
    };
}

// SET option {ON | OFF | value}
Run SetStatement(Parser& p, Batch& batch) {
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
    if (first.kind == TokenKind::Variable && (p.isSymbol("=", 1) || p.isSymbol("+=", 1) || p.isSymbol("-=", 1))) {
        const std::string name = UpperAscii(p.next().text);
        const std::string op = p.next().text;  // = or the compound += and -=
        if (!batch.isDeclared(name)) {
            throw MakeErrorAt(first.line, 137, 15, 1, "Must declare the scalar variable \"" + first.text + "\".", true);
        }
        Expr value = p.expression();
        EndOfStatement(p);
        return [name, op, value](Batch& b) {
            const Value v = value.eval(RowView{});
            b.assign(name, op == "=" ? v : AddValues(*b.facts().variable(name), v, op == "+="));
            return Outcome{};
        };
    }
    if (first.kind != TokenKind::Word) p.syntaxError();
    if (w == "IDENTITY_INSERT") return IdentityInsertStatement(p);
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
            EndOfStatement(p);
            return [](Batch&) { return Outcome{}; };
        }
    }
    bool noCount = false;
    bool implicit = false;  // IMPLICIT_TRANSACTIONS, or ANSI_DEFAULTS, which holds it
    bool xactAbort = false;
    do {
        const Token& o = p.next();
        if (o.kind != TokenKind::Word) p.syntaxErrorAt(o);
        const std::string u = UpperAscii(o.text);
        bool known = false;
        for (const char* s : kSwitches) known = known || u == s;
        if (!known) {
            throw MakeErrorAt(o.line, 195, 15, 1, "'" + o.text + "' is not a recognized SET option.", true);
        }
        if (u == "STATISTICS") {  // SET STATISTICS {IO | TIME | PROFILE | XML} [, ...]
            do {
                const Token& kind = p.next();
                const std::string k = UpperAscii(kind.text);
                if (k != "IO" && k != "TIME" && k != "PROFILE" && k != "XML") p.syntaxErrorAt(kind);
            } while (p.acceptSymbol(","));
            break;
        }
        if (u == "IDENTITY_INSERT") p.objectName();
        noCount = noCount || u == "NOCOUNT";
        implicit = implicit || u == "IMPLICIT_TRANSACTIONS" || u == "ANSI_DEFAULTS";
        xactAbort = xactAbort || u == "XACT_ABORT";
    } while (p.acceptSymbol(","));
    const bool on = OnOrOff(p);
    return [noCount, implicit, xactAbort, on](Batch& b) {
        if (noCount) b.session().noCount = on;
        if (implicit) b.session().implicitTransactions = on;
        if (xactAbort) b.session().xactAbort = on;
        return Outcome{false, 0, 0xFD, static_cast<uint16_t>(on ? 0xB9 : 0xBA)};
    };
}

// SET IDENTITY_INSERT table {ON | OFF}: explicit values for the table's
// identity column, for one table of the session at a time.
Run IdentityInsertStatement(Parser& p) {
    p.expectWord("IDENTITY_INSERT");
    const std::vector<std::string> parts = p.objectName();
    const bool on = OnOrOff(p);
    return [parts, on](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        const DbObject* t = FindObject(b, parts);
        if (t == nullptr || t->kind != ObjectKind::Table) {
            throw MakeError(1088, 16, 11,
                            "Cannot find the object \"" + JoinName(parts) +
                                "\" because it does not exist or you do not have permissions.");
        }
        const bool identity =
            std::any_of(t->columns.begin(), t->columns.end(), [](const TableColumn& c) { return c.identity; });
        if (!identity) {
            throw MakeError(
                8106, 16, 1,
                "Table '" + JoinName(parts) + "' does not have the identity property. Cannot perform SET operation.");
        }
        const Database* db = DatabaseOf(b, parts);
        IdentityInsertTable table{db->id, ObjectKey(b, parts), db->name + ".dbo." + t->name};
        std::optional<IdentityInsertTable>& current = b.session().identityInsert;
        const bool same = current && current->database == table.database && current->key == table.key;
        if (on && current && !same) {
            throw MakeError(8107, 16, 1,
                            "IDENTITY_INSERT is already ON for table '" + current->shown +
                                "'. Cannot perform SET operation for table '" + JoinName(parts) + "'.");
        }
        if (on)
            current = table;
        else if (same)
            current.reset();
        return Outcome{false, 0, 0xFD, static_cast<uint16_t>(on ? 0xB9 : 0xBA)};
    };
}

// PRINT
Run PrintStatement(Parser& p) {
    const int line = p.next().line;
    Expr e = p.expression();
    EndOfStatement(p);
    return [e, line](Batch& b) {
        b.info(ValueText(e.eval(RowView{})), 0, line);
        return Outcome{};
    };
}

// RAISERROR ( message, severity, state [, argument ...] ) [WITH option ...]
Run RaiserrorStatement(Parser& p) {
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
    bool withLog = false;
    bool noWait = false;
    if (p.acceptWord("WITH")) {
        do {
            if (p.acceptWord("LOG"))
                withLog = true;
            else if (p.acceptWord("NOWAIT"))
                noWait = true;
            else if (!p.acceptWord("SETERROR"))
                p.syntaxError();
        } while (p.acceptSymbol(","));
    }
    EndOfStatement(p);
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
        if (out.severity > 18 && !withLog) {
            throw MakeError(2754, 16, 1,
                            "Error severity levels greater than 18 can only be specified by members of the sysadmin "
                            "role, using the WITH LOG option.");
        }
        if (out.severity >= 20) {  // fatal: the session ends
            SqlError e = MakeError(2745, 16, 2,
                                   "Process ID " + std::to_string(b.session().spid) + " has raised user error " +
                                       std::to_string(out.number) + ", severity " + std::to_string(out.severity) +
                                       ". SQL Server is terminating this process.",
                                   true);
            e.messages.push_back(out);
            e.raised = true;
            e.endsConnection = true;
            throw e;
        }
        if (out.severity > 10) {
            SqlError e{{out}, false, true};
            e.noWait = noWait;
            throw e;
        }
        b.out().message(out, b.server());
        if (noWait) b.out().flushNow();  // sent at once, not at the batch's end
        return Outcome{};
    };
}

// THROW number, message, state: an error of severity 16 that ends the batch.
Run ThrowStatement(Parser& p) {
    const int line = p.next().line;
    if (p.atStatementEnd()) {
        return [line](Batch& b) -> Outcome {
            // inside a CATCH block, the error it caught again
            if (b.caught()) throw SqlError{{*b.caught()}, true};
            throw MakeErrorAt(line, 10704, 16, 1,
                              "To rethrow an error, a THROW statement must be used inside a CATCH block. Insert the "
                              "THROW statement inside a CATCH block, or add error parameters to the THROW statement.",
                              true);
        };
    }
    Expr number = p.expression();
    p.expectSymbol(",");
    Expr message = p.expression();
    p.expectSymbol(",");
    Expr state = p.expression();
    EndOfStatement(p);
    return [=](Batch&) -> Outcome {
        // 35100 and 35101: the number and the state outside their ranges
        const auto check = [line](const Value& v, int64_t low, int64_t high, int errorNumber, int errorState,
                                  const char* what, const char* specify) {
            if (v.isNumber && v.number >= low && v.number <= high) return;
            throw MakeErrorAt(line, errorNumber, 16, errorState,
                              std::string(what) + " " + ValueText(v) +
                                  " in the THROW statement is outside the valid range. Specify " + specify +
                                  " in the valid range of " + std::to_string(low) + " to " + std::to_string(high) + ".",
                              true);
        };
        const Value n = number.eval(RowView{});
        check(n, 50000, 2147483647, 35100, 10, "Error number", "an error number");
        const Value st = state.eval(RowView{});
        check(st, 0, 255, 35101, 1, "State", "a state");
        throw MakeErrorAt(line, static_cast<int>(n.number), 16, static_cast<int>(st.number),
                          ValueText(message.eval(RowView{})), true);
    };
}

// WAITFOR DELAY 'hh:mm:ss'
Run WaitforStatement(Parser& p) {
    p.expectWord("WAITFOR");
    p.expectWord("DELAY");
    const Token& t = p.next();
    if (t.kind != TokenKind::String) p.syntaxErrorAt(t);
    int h = 0;
    int m = 0;
    int s = 0;
    // NOLINTNEXTLINE(cert-err34-c): the count of fields read is checked; the tests send only short delays
    if (std::sscanf(t.text.c_str(), "%d:%d:%d", &h, &m, &s) < 2) {
        throw MakeError(148, 15, 1, "Incorrect time syntax in time string '" + t.text + "' used with WAITFOR.", true);
    }
    const int seconds = h * 3600 + m * 60 + s;
    EndOfStatement(p);
    return [seconds](Batch& b) {
        if (b.session().wait && !b.session().wait(seconds)) throw Cancelled{};
        return Outcome{};
    };
}

// BEGIN TRAN / COMMIT / ROLLBACK / SAVE TRAN [name], and BEGIN ... END blocks
Run TransactionOrBlockStatement(Parser& p, Batch& batch) {
    const std::string w = UpperAscii(p.next().text);
    const bool tranWord =
        p.acceptWord("TRAN") || p.acceptWord("TRANSACTION") || (w != "BEGIN" && w != "SAVE" && p.acceptWord("WORK"));
    if (w == "BEGIN" && !tranWord) {
        auto body = std::make_shared<std::vector<Stmt>>();
        while (!p.acceptWord("END")) {
            if (p.atEnd()) p.syntaxError();
            if (p.acceptSymbol(";")) continue;
            body->push_back(batch.statement(p, false));
        }
        return [body](Batch& b) {
            for (const Stmt& s : *body) {
                if (!b.runStatement(s, false)) throw SqlError{{}, true};
            }
            return Outcome{};
        };
    }
    if (w == "SAVE" && !tranWord) p.syntaxError();
    std::string name;
    if (tranWord && p.isName() && !p.atStatementEnd()) name = p.name();
    if (w == "SAVE" && name.empty()) p.syntaxError();
    EndOfStatement(p);
    return [w, name](Batch& b) {
        Transaction& t = b.session().transaction;
        Outcome o;
        if (w == "BEGIN") {
            t.begin(b.state(), b.out(), name);
            o.command = 0xD4;
        } else if (w == "COMMIT") {
            t.commit(b.out());  // a name given to COMMIT is ignored, as SQL Server ignores it
            o.command = 0xD5;
        } else if (w == "ROLLBACK") {
            t.rollback(b.state(), b.out(), name);
            o.command = 0xD2;
        } else {
            t.save(name);
        }
        return o;
    };
}

// RETURN [status] ends the batch, or the procedure with its status
Run ReturnStatement(Parser& p) {
    p.expectWord("RETURN");
    std::optional<Expr> status;
    if (!p.atStatementEnd()) status = p.expression();
    EndOfStatement(p);
    return [status](Batch& b) -> Outcome {
        if (status) b.setReturnValue(status->eval(RowView{}));
        throw Returned{};
    };
}

}  // namespace standin
