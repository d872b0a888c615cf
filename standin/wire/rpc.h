// Remote procedure calls as FreeTDS sends them for prepared and
// parameterised statements: sp_executesql, sp_prepare, sp_execute,
// sp_prepexec, sp_unprepare, and procedures called by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin/engine/values.h"

namespace standin {

struct RpcParameter {
    std::string name;
    bool output = false;
    Value value;
};

struct RpcRequest {
    int procId = 0;  // 0: called by name
    std::string procName;
    std::vector<RpcParameter> parameters;
};

// Parses one RPC request (after any ALL_HEADERS); nothing when malformed or
// of a type it does not read.
std::optional<RpcRequest> ParseRpc(const std::vector<uint8_t>& payload, size_t offset);

enum RpcProc { kSpExecuteSql = 10, kSpPrepare = 11, kSpExecute = 12, kSpPrepExec = 13, kSpUnprepare = 15 };

// The number of a request's procedure: its own, or that of the system
// procedure it names (FreeTDS calls sp_execute by name); 0 for any other.
int RpcProcedureId(const RpcRequest& request);

}  // namespace standin
