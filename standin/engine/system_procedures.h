// The system procedures that install scripts call, sp_executesql and the
// extended properties (sp_addextendedproperty and its kin, read back through
// fn_listextendedproperty), and the table functions of FROM.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/engine/batch.h"

namespace standin {

// One argument of a procedure call: by name (@name = value) or by place.
struct Argument {
    std::string name;  // upper-cased, with its @; empty: by place
    Expr value;
    bool isDefault = false;  // DEFAULT given in place of a value
    std::string output;      // @variable OUTPUT: the variable that takes the parameter's last value
};

// Runs the system procedure; nothing when the name is none of them.
std::optional<Outcome> SystemProcedure(Batch& b, const std::string& name, const std::vector<Argument>& args, int line);

// The rows of a table function in FROM; nothing when the name is none.
std::optional<ResultSet> TableFunction(Batch& b, const std::string& name, const std::vector<Value>& args);

}  // namespace standin
