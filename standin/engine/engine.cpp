#include "standin/engine/engine.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "standin/engine/batch.h"
#include "standin/engine/builtin_functions.h"
#include "standin/engine/catalog_statements.h"
#include "standin/engine/control_statements.h"
#include "standin/engine/conversions.h"
#include "standin/engine/database_statements.h"
#include "standin/engine/dynamic_statements.h"
#include "standin/engine/loop_statements.h"
#include "standin/engine/maintenance_statements.h"
#include "standin/engine/object_statements.h"
#include "standin/engine/row_statements.h"
#include "standin/engine/security_statements.h"
#include "standin/engine/temporary_tables.h"
#include "standin/engine/type_statements.h"
#include "standin/sql/lexer.h"
#include "standin/text.h"

namespace standin {

Batch::Batch(ServerState& state, SessionContext& session, TokenWriter& out,
             const std::map<std::string, Value>& parameters, bool inProcedure, const ParameterTypes& parameterTypes)
    : st_(state),
      s_(session),
      out_(out),
      parameters_(parameters),
      doneToken_(inProcedure ? 0xFF : 0xFD),
      inProcedure_(inProcedure) {
    facts_.function = [this](const std::string& name, const std::vector<Value>& args) {
        return BuiltinFunction(*this, name, args);
    };
    facts_.variable = [this](const std::string& name) { return variable(name); };
    facts_.variableType = [this](const std::string& name) -> std::optional<Column> {
        const auto it = types_.find(name);
        if (it == types_.end()) return std::nullopt;
        return it->second;
    };
    for (const auto& [name, type] : parameterTypes) types_[UpperAscii(name)] = type;
}

void Batch::declare(const std::string& name, std::optional<Column> type) {
    declared_.insert(name);
    if (type) types_[name] = *type;
}

void Batch::assign(const std::string& name, Value value) {
    const auto it = types_.find(name);
    // as an explicit conversion: a text longer than the variable is cut
    values_[name] = it == types_.end() ? std::move(value) : CastValue(value, it->second);
}

bool Batch::run(const std::string& text) {
    text_ = text;
    std::vector<Stmt> stmts;
    try {
        const std::vector<Token> tokens = Tokenize(text);
        Parser p(tokens, facts_);
        p.setSubqueryParser(ExistsParser(*this));
        while (!p.atEnd()) {
            if (p.acceptSymbol(";")) continue;
            stmts.push_back(statement(p, stmts.empty()));
        }
    } catch (const LexError& e) {
        Message m{e.number, e.state, 15, e.message, e.line, ""};
        if (tryDepth_ > 0) throw SqlError{{m}, true};
        out_.message(m, server());
        out_.done(kDoneError | more(), 0, 0, doneToken_);
        return true;
    } catch (const SqlError& e) {
        if (tryDepth_ > 0) throw;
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
        } catch (const Returned&) {
            out_.done(more(), 0, 0, doneToken_);
            return true;
        }
    }
    return true;
}

bool Batch::runStatement(const Stmt& st, bool last) {
    try {
        if (st.startsTransaction && s_.implicitTransactions && !s_.transaction.active())
            s_.transaction.begin(st_, out_, "");
        const Outcome o = st.run(*this);
        s_.lastError = 0;
        if (st.rowCount) s_.rowCount = *st.rowCount;
        if (o.silent && !(last && !inProcedure_)) return true;
        uint16_t status = last ? more() : static_cast<uint16_t>(kDoneMore);
        if (o.hasCount && !s_.noCount) status |= kDoneCount;
        if (o.hasCount) s_.rowCount = static_cast<int64_t>(o.count);
        out_.done(status, o.command, o.hasCount ? o.count : 0, o.token == 0xFD ? doneToken_ : o.token);
        return true;
    } catch (const SqlError& e) {
        if (st.rowCount) s_.rowCount = 0;
        // the rows sent before the error are counted in its DONE, a SELECT's
        const std::optional<uint64_t> sent = std::exchange(rowsSent_, std::nullopt);
        const auto partial = static_cast<uint16_t>(sent && !s_.noCount ? kDoneCount : 0);
        const uint16_t command = sent ? 0xC1 : 0;
        const bool caught = tryDepth_ > 0 && !e.messages.empty() && e.messages[0].severity > 10;
        if (caught) {
            if (sent) out_.done(kDoneError | kDoneMore | partial, command, *sent, doneToken_);
            SqlError at = e;
            if (at.messages[0].line <= 1) at.messages[0].line = std::max(at.messages[0].line, st.line);
            throw at;
        }
        writeError(e, st.line);
        if (e.endsConnection) {  // the results so far are to be discarded
            s_.endsConnection = true;
            out_.done(kDoneError | kDoneServerError, 0, 0, doneToken_);
            return false;
        }
        // under SET XACT_ABORT ON an error of the statement ends the batch and
        // rolls the transaction back (one passed on from an inner statement
        // holds no message: that one did it)
        const bool abort = s_.xactAbort && !e.raised && !e.messages.empty();
        if (abort && s_.transaction.active()) s_.transaction.rollback(st_, out_);
        const bool stop = e.abortsBatch || abort || last;
        out_.done(static_cast<uint16_t>(kDoneError | partial | (stop ? more() : static_cast<uint16_t>(kDoneMore))),
                  command, sent.value_or(0), doneToken_);
        if (e.noWait) out_.flushNow();  // RAISERROR ... WITH NOWAIT: the error goes at once
        return !stop;
    }
}

Stmt Batch::statement(Parser& p, bool first) {
    p.enter();  // IF, WHILE and BEGIN ... END nest statements
    const Token& t = p.peek();
    Stmt st;
    st.line = t.line;
    const std::string w = t.kind == TokenKind::Word ? UpperAscii(t.text) : "";
    const size_t start = p.position();
    static const char* const kStarters[] = {"CREATE", "DELETE", "DENY",     "DROP",  "GRANT",
                                            "INSERT", "REVOKE", "TRUNCATE", "UPDATE"};
    for (const char* s : kStarters) st.startsTransaction = st.startsTransaction || w == s;
    st.startsTransaction = st.startsTransaction || (w == "ALTER" && p.isWord("TABLE", 1)) ||
                           (w == "BEGIN" && (p.isWord("TRAN", 1) || p.isWord("TRANSACTION", 1)));
    if (w == "USE" || w == "PRINT" || w == "RAISERROR" || w == "COMMIT" || (w == "BEGIN" && st.startsTransaction))
        st.rowCount = 0;
    if (w == "SET") st.rowCount = p.peek(1).kind == TokenKind::Variable ? 1 : 0;
    if (w == "SELECT")
        st.run = SelectStatement(p, *this);
    else if (w == "USE")
        st.run = UseStatement(p);
    else if (w == "PRINT")
        st.run = PrintStatement(p);
    else if (w == "RAISERROR")
        st.run = RaiserrorStatement(p);
    else if (w == "THROW")
        st.run = ThrowStatement(p);
    else if (w == "SET")
        st.run = SetStatement(p, *this);
    else if (w == "EXEC" || w == "EXECUTE") {
        p.next();
        st.run = p.isSymbol("(") ? DynamicStatement(p) : CallStatement(p, *this);
    } else if (w == "KILL")
        st.run = KillStatement(p);
    else if (IsMaintenanceStatement(p))
        st.run = MaintenanceStatement(p);
    else if (IsSecurityStatement(p))
        st.run = SecurityStatement(p, first);
    else if (IsTypeStatement(p))
        st.run = TypeStatement(p);
    else if (w == "ALTER" && p.isWord("TABLE", 1))
        st.run = AlterTableStatement(p);
    else if ((w == "CREATE" && (p.isWord("INDEX", 1) || p.isWord("INDEX", 2) || p.isWord("INDEX", 3))))
        st.run = CreateIndexStatement(p);
    else if (w == "CREATE" && p.isWord("DATABASE", 1))
        st.run = CreateDatabaseStatement(p);
    else if (w == "CREATE" || w == "ALTER")
        st.run = CreateObjectStatement(p, *this, first);
    else if (w == "DROP" && p.isWord("DATABASE", 1))
        st.run = DropDatabaseStatement(p);
    else if (w == "DROP")
        st.run = DropObjectStatement(p);
    else if (w == "INSERT")
        st.run = InsertStatement(p, *this);
    else if (w == "DELETE")
        st.run = DeleteStatement(p);
    else if (w == "UPDATE")
        st.run = UpdateStatement(p);
    else if (w == "TRUNCATE")
        st.run = TruncateStatement(p);
    else if (w == "BEGIN" && p.isWord("TRY", 1))
        st.run = TryStatement(p, *this);
    else if (w == "WHILE")
        st.run = WhileStatement(p, *this);
    else if (w == "BREAK" || w == "CONTINUE")
        st.run = BreakStatement(p);
    else if (w == "BEGIN" || w == "COMMIT" || w == "ROLLBACK" || w == "SAVE")
        st.run = TransactionOrBlockStatement(p, *this);
    else if (w == "WAITFOR")
        st.run = WaitforStatement(p);
    else if (w == "IF")
        st.run = IfStatement(p, *this);
    else if (w == "DECLARE")
        st.run = DeclareStatement(p, *this);
    else if (w == "RETURN")
        st.run = ReturnStatement(p);
    else if (first && p.isName())
        st.run = CallStatement(p, *this);
    else
        p.syntaxError();
    if (w == "SELECT") {  // one that reads a table
        const size_t end = p.position();
        p.seek(start);
        while (p.position() < end && !p.isWord("FROM")) p.next();
        st.startsTransaction = p.position() < end;
        p.seek(end);
    }
    p.leave();
    return st;
}

void Batch::writeError(const SqlError& e, int line) {
    for (Message m : e.messages) {
        if (m.line == 0 || m.line == 1) m.line = std::max(m.line, line);
        out_.message(m, server());
        s_.lastError = m.number;
    }
}

void Batch::info(const std::string& text, int number, int line) {
    Message m{number, 1, 0, text, line, ""};
    out_.message(m, server());
}

bool Batch::isParameter(const std::string& name) const {
    for (const auto& [k, v] : parameters_) {
        if (UpperAscii(k) == name) return true;
    }
    return false;
}

std::map<std::string, Value> Batch::assignedParameters() const {
    std::map<std::string, Value> out;
    for (const auto& [name, v] : values_) {
        if (isParameter(name)) out[name] = v;
    }
    return out;
}

std::optional<Value> Batch::variable(const std::string& name) {
    // a value set in the batch, a parameter's (an OUTPUT one may be set) among them
    auto it = values_.find(name);
    if (it != values_.end()) return it->second;
    for (const auto& [k, v] : parameters_) {
        if (UpperAscii(k) == name) return v;
    }
    if (declared_.count(name) > 0) return NullValue();
    return GlobalVariable(*this, name);
}

void EndOfStatement(Parser& p) {
    if (!p.atStatementEnd()) p.syntaxError();
}

bool Engine::useDatabase(const std::string& name, std::string& actualName) {
    std::lock_guard<std::recursive_mutex> lock(state_.mutex());
    Database* db = state_.findDatabase(name);
    if (db == nullptr) return false;
    actualName = db->name;
    session_.database = db->name;
    if (session_.entry) session_.entry->database = db->name;
    return true;
}

void Engine::transactionRequest(const std::vector<uint8_t>& payload, size_t offset, TokenWriter& out) {
    const std::optional<TransactionRequest> r = ParseTransactionRequest(payload, offset);
    try {
        if (!r) {
            // a malformed request, or one for a distributed transaction
            throw MakeError(4002, 16, 1,
                            "The incoming tabular data stream (TDS) protocol stream is incorrect. The stream ended "
                            "unexpectedly.");
        }
        Transaction& t = session_.transaction;
        switch (r->type) {
            case TransactionRequest::kBegin: t.begin(state_, out, r->name); break;
            case TransactionRequest::kCommit: t.commit(out); break;
            case TransactionRequest::kRollback: t.rollback(state_, out, r->name); break;
            case TransactionRequest::kSave: t.save(r->name); break;
            default: break;
        }
        if (r->beginAnother) t.begin(state_, out, "");
        out.done(kDoneFinal, 0, 0);
    } catch (const SqlError& e) {
        for (const Message& m : e.messages) out.message(m, state_.settings().serverName);
        out.done(kDoneError, 0, 0);
    }
    std::lock_guard<std::recursive_mutex> lock(state_.mutex());
    DropLeftGlobalTables(state_, session_);
}

void Engine::endSession() {
    session_.transaction.abandon(state_);
    std::lock_guard<std::recursive_mutex> lock(state_.mutex());
    DropTemporaryTables(state_, session_);
}

void Engine::resetSession(bool keepTransaction, TokenWriter& out) {
    if (!keepTransaction) session_.transaction.abandon(state_);
    std::lock_guard<std::recursive_mutex> lock(state_.mutex());
    DropTemporaryTables(state_, session_);
    std::string actual;
    const std::string old = session_.database;
    if (useDatabase(session_.loginDatabase, actual) && !SameName(actual, old)) out.envChange(1, actual, old);
    session_.noCount = false;
    session_.implicitTransactions = false;
    session_.xactAbort = false;
    session_.identityInsert.reset();
    session_.rowCount = 0;
    session_.lastError = 0;
}

bool Engine::runBatch(const std::string& text, TokenWriter& out, const std::map<std::string, Value>& parameters,
                      bool inProcedure, std::map<std::string, Value>* assigned, const ParameterTypes& parameterTypes) {
    Batch b(state_, session_, out, parameters, inProcedure, parameterTypes);
    const bool finished = b.run(text);
    if (assigned != nullptr) *assigned = b.assignedParameters();
    std::lock_guard<std::recursive_mutex> lock(state_.mutex());
    DropLeftGlobalTables(state_, session_);
    return finished;
}

}  // namespace standin
