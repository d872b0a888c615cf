// The parameters of a remote procedure call as the statement sees them: by
// the names and types its definitions ("@P1 int, @total money OUTPUT") give
// them, and the OUTPUT ones sent back as RETURNVALUE tokens.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "standin/engine/engine.h"
#include "standin/engine/values.h"
#include "standin/wire/rpc.h"
#include "standin/wire/tds_writer.h"

namespace standin {

struct ParameterDefinition {
    std::string name;            // "@P1"
    std::optional<Column> type;  // nothing for a type the stand-in does not know
    bool output = false;
};

// "@P1 int,@P2 nvarchar(10) OUTPUT": each parameter in order.
std::vector<ParameterDefinition> ParseDefinitions(const std::string& definitions);

// The types the definitions give, by name.
ParameterTypes DefinedTypes(const std::vector<ParameterDefinition>& definitions);

// The values of the request's parameters from `first` on, by name (an
// unnamed one takes the name of its place in the definitions), each in its
// defined type; throws SqlError for one that does not convert.
std::map<std::string, Value> ParameterValues(const RpcRequest& req, size_t first,
                                             const std::vector<ParameterDefinition>& definitions);

// A RETURNVALUE for each OUTPUT parameter of the request from `first` on:
// its value as the statement left it (in `assigned`, by upper-cased name),
// else as it came.
void WriteOutputParameters(TokenWriter& out, const RpcRequest& req, size_t first,
                           const std::vector<ParameterDefinition>& definitions,
                           const std::map<std::string, Value>& assigned);

// The value as a T-SQL literal of its type.
std::string Literal(const Value& v);

}  // namespace standin
