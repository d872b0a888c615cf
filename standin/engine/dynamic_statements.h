// Dynamic SQL: EXEC ( text ) and the text of sp_executesql, each run as a
// batch of its own in the session, with its own variables and its own scope
// (a procedure's body too).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "standin/engine/batch.h"

namespace standin {

struct Argument;

// One more level of text running inside another, for as long as it lives:
// beyond SQL Server's 32 levels, error 217.
class Nesting {
public:
    explicit Nesting(SessionContext& session);
    ~Nesting() { --session_.nesting; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    SessionContext& session_;
};

// EXEC ( expression [+ expression ...] ), the parser standing at "(".
Run DynamicStatement(Parser& p);

// Runs the text as a batch inside the statement; parameters by name ("@X"),
// of the types given. status, when given, takes what a RETURN in it gave,
// assigned the parameters it set.
Outcome RunDynamicText(Batch& b, const std::string& text, const std::map<std::string, Value>& parameters,
                       int64_t* status = nullptr, std::map<std::string, Value>* assigned = nullptr,
                       const ParameterTypes& types = {});

// After a call: each OUTPUT argument's variable takes the value its
// parameter (of those named, in order) was left with.
void PassBack(Batch& b, const std::vector<Argument>& args, const std::vector<std::string>& parameters,
              const std::map<std::string, Value>& assigned);

// Runs a procedure's body from its kept text, its parameters set from the
// arguments (by place or by name) or their defaults; gives its return status.
int64_t RunProcedure(Batch& b, const std::string& name, const std::string& definition,
                     const std::vector<Argument>& args);

// Runs a scalar function's body from its kept text with the arguments by
// place; gives what its RETURN gave.
Value RunFunction(Batch& b, const std::string& name, const std::string& definition, const std::vector<Value>& args);

}  // namespace standin
