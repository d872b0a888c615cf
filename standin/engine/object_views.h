// The catalogue views of a database's objects: sys.objects, sys.tables,
// sys.views, sys.procedures, sys.schemas, sys.columns, sys.sql_modules,
// sys.extended_properties, the principals and permissions, sys.types,
// sys.xml_schema_collections, the constraints' views (empty), the logins
// (sys.server_principals, sys.sql_logins), and
// INFORMATION_SCHEMA's TABLES, VIEWS, COLUMNS, ROUTINES and SCHEMATA.
#pragma once

#include <optional>
#include <string>

#include "standin/engine/server_state.h"

namespace standin {

// The view schema.name of the database, or nothing when it names none.
std::optional<ResultSet> ObjectView(ServerState& state, const Database& db, const std::string& schema,
                                    const std::string& name);

// A name as the catalogue gives it: nvarchar.
Value NameValue(const std::string& name);

// sys.objects' type ("U", "V", "P", "FN", "IF", "TF", "TR") and its description.
std::string ObjectTypeCode(const DbObject& o);
std::string ObjectTypeDescription(const std::string& code);

}  // namespace standin
