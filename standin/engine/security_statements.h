// Schemas, principals and permissions: CREATE and DROP of SCHEMA, USER,
// ROLE and LOGIN, ALTER of ROLE, USER, LOGIN, AUTHORIZATION and SCHEMA
// (accepted, memberships and owners are not kept), and GRANT, DENY and
// REVOKE, recorded for sys.database_permissions.
#pragma once

#include <string>

#include "standin/engine/batch.h"

namespace standin {

bool IsSecurityStatement(const Parser& p);
// first: the statement opens its batch, as CREATE SCHEMA must.
Run SecurityStatement(Parser& p, bool first);
// After GRANT, DENY or REVOKE (verb).
Run PermissionStatement(Parser& p, const std::string& verb, int line);

}  // namespace standin
