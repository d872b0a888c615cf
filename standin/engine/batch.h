// One batch as it runs: the session and server it runs against, where its
// answer goes, its variables, and the statements it is made of. Each kind
// of statement is parsed into a Run that the batch executes in order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "standin/engine/engine.h"
#include "standin/sql/sql_parser.h"

namespace standin {

// Thrown when the client cancels a wait: the batch ends with attention.
struct Cancelled {};
// Thrown by RETURN: the batch (or the procedure) ends there, without an error.
struct Returned {};

// How a statement ended, for its DONE token.
struct Outcome {
    bool hasCount = false;
    uint64_t count = 0;
    uint8_t token = 0xFD;
    uint16_t command = 0;  // the DONE's CurCmd
    bool silent = false;   // no DONE of its own (DECLARE), unless it ends the batch
};

class Batch;
using Run = std::function<Outcome(Batch&)>;

struct Stmt {
    int line = 1;
    Run run;
    // Under SET IMPLICIT_TRANSACTIONS ON, begins a transaction when none is
    // open (as data and definition statements and a SELECT from a table do).
    bool startsTransaction = false;
    // What @@ROWCOUNT becomes after a statement that counts no rows and yet
    // sets it: 0 after USE, SET of an option, PRINT, RAISERROR, BEGIN and
    // COMMIT TRANSACTION; 1 after an assignment.
    std::optional<int64_t> rowCount;
};

class Batch {
public:
    Batch(ServerState& state, SessionContext& session, TokenWriter& out, const std::map<std::string, Value>& parameters,
          bool inProcedure, const ParameterTypes& parameterTypes = {});

    bool run(const std::string& text);
    const std::string& text() const { return text_; }  // the batch's whole text
    // Runs one statement and writes its DONE; false when the batch stops.
    bool runStatement(const Stmt& st, bool last);
    // Parses the statement the parser stands at.
    Stmt statement(Parser& p, bool first);

    ServerState& state() { return st_; }
    SessionContext& session() { return s_; }
    TokenWriter& out() { return out_; }
    const SessionFacts& facts() const { return facts_; }
    std::string server() const { return st_.settings().serverName; }
    void info(const std::string& text, int number = 0, int line = 1);
    // The rows a statement has sent so far as they came: a statement that
    // fails after them ends in a DONE that counts them.
    void rowsSent(uint64_t count) { rowsSent_ = count; }

    // Variables are declared while the batch is parsed and set while it runs.
    // Inside BEGIN TRY an error of a statement is not told: it passes to the
    // TRY, which keeps it for ERROR_MESSAGE() and its kin and runs the CATCH.
    void enterTry() { ++tryDepth_; }
    bool inTry() const { return tryDepth_ > 0; }
    void leaveTry() { --tryDepth_; }
    void setCaught(std::optional<Message> m) { caught_ = std::move(m); }
    const std::optional<Message>& caught() const { return caught_; }

    // What RETURN gave: a procedure's status, a function's value.
    void setReturnValue(Value v) { returnValue_ = std::move(v); }
    const Value& returnValue() const { return returnValue_; }

    bool isDeclared(const std::string& name) const { return declared_.count(name) > 0 || isParameter(name); }
    bool isParameter(const std::string& name) const;
    // The parameters the batch set, by upper-cased name.
    std::map<std::string, Value> assignedParameters() const;
    // A variable of a known type holds its values converted to it.
    void declare(const std::string& name, std::optional<Column> type = std::nullopt);
    void assign(const std::string& name, Value value);

private:
    uint16_t more() const { return inProcedure_ ? kDoneMore : kDoneFinal; }
    void writeError(const SqlError& e, int line);
    std::optional<Value> variable(const std::string& name);

    ServerState& st_;
    SessionContext& s_;
    TokenWriter& out_;
    const std::map<std::string, Value>& parameters_;
    std::string text_;
    std::set<std::string> declared_;       // variables DECLAREd so far (parse time)
    std::map<std::string, Column> types_;  // the types of those the stand-in knows, the parameters' among them
    std::map<std::string, Value> values_;  // their values (run time)
    uint8_t doneToken_;
    int tryDepth_ = 0;
    Value returnValue_;
    std::optional<Message> caught_;
    std::optional<uint64_t> rowsSent_;
    bool inProcedure_;
    SessionFacts facts_;
};

// A statement's tokens must end here.
void EndOfStatement(Parser& p);

}  // namespace standin
