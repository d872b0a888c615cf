#include "standin/engine/object_views.h"

#include "standin/engine/conversions.h"
#include "standin/sql/sql_parser.h"
#include "standin/text.h"

namespace standin {

namespace {

int SchemaId(const Database& db, const std::string& schema) {
    for (const auto& [id, name] : db.schemas) {
        if (SameName(name, schema)) return id;
    }
    return 1;
}

int ParentId(const Database& db, const DbObject& o) {
    if (o.parent.empty()) return 0;
    auto it = db.objects.find(NameKey(o.parent));
    return it == db.objects.end() ? 0 : it->second.id;
}

// sys.objects and the views made of a part of it
ResultSet Objects(const Database& db, const char* only) {
    ResultSet rs;
    rs.columns = {{"name", SqlType::NVarChar, 128},      {"object_id", SqlType::Int, 4},
                  {"principal_id", SqlType::Int, 4},     {"schema_id", SqlType::Int, 4},
                  {"parent_object_id", SqlType::Int, 4}, {"type", SqlType::Char, 2},
                  {"type_desc", SqlType::NVarChar, 60},  {"create_date", SqlType::DateTime, 8},
                  {"modify_date", SqlType::DateTime, 8}, {"is_ms_shipped", SqlType::TinyInt, 1}};
    for (const auto& [key, o] : db.objects) {
        const std::string type = ObjectTypeCode(o);
        if (only != nullptr && type != only) continue;
        rs.rows.push_back({NameValue(o.name), IntValue(o.id), NullValue(), IntValue(SchemaId(db, o.schema)),
                           IntValue(ParentId(db, o)), TextValue(type), NameValue(ObjectTypeDescription(type)),
                           IntValue(o.created), IntValue(o.created), IntValue(0)});
    }
    return rs;
}

ResultSet Schemas(const Database& db) {
    ResultSet rs;
    rs.columns = {{"name", SqlType::NVarChar, 128}, {"schema_id", SqlType::Int, 4}, {"principal_id", SqlType::Int, 4}};
    for (const auto& [id, name] : db.schemas) rs.rows.push_back({NameValue(name), IntValue(id), IntValue(1)});
    return rs;
}

std::string DataType(const TableColumn& c) { return TypeName(c.column.type); }

ResultSet Columns(const Database& db) {
    ResultSet rs;
    rs.columns = {{"object_id", SqlType::Int, 4},       {"name", SqlType::NVarChar, 128},
                  {"column_id", SqlType::Int, 4},       {"max_length", SqlType::SmallInt, 2},
                  {"is_nullable", SqlType::TinyInt, 1}, {"is_identity", SqlType::TinyInt, 1}};
    for (const auto& [key, o] : db.objects) {
        for (size_t i = 0; i < o.columns.size(); ++i) {
            const TableColumn& c = o.columns[i];
            const bool wide = c.column.type == SqlType::NVarChar || c.column.type == SqlType::NChar;
            rs.rows.push_back({IntValue(o.id), NameValue(c.column.name), IntValue(static_cast<int64_t>(i) + 1),
                               IntValue(wide ? c.column.length * 2 : c.column.length), IntValue(c.notNull ? 0 : 1),
                               IntValue(c.identity ? 1 : 0)});
        }
    }
    return rs;
}

ResultSet Modules(const Database& db) {
    ResultSet rs;
    rs.columns = {{"object_id", SqlType::Int, 4}, {"definition", SqlType::NVarChar, 4000}};
    for (const auto& [key, o] : db.objects) {
        if (!o.definition.empty()) rs.rows.push_back({IntValue(o.id), NameValue(o.definition)});
    }
    return rs;
}

ResultSet Properties(const Database& db) {
    ResultSet rs;
    rs.columns = {{"class", SqlType::TinyInt, 1},   {"class_desc", SqlType::NVarChar, 60},
                  {"major_id", SqlType::Int, 4},    {"minor_id", SqlType::Int, 4},
                  {"name", SqlType::NVarChar, 128}, {"value", SqlType::NVarChar, 4000}};
    for (const ExtendedProperty& p : db.properties) {
        int major = 0;
        int minor = 0;
        int cls = 0;
        if (!p.levels[2].empty()) {
            auto it = db.objects.find(NameKey(p.levels[3]));
            if (it != db.objects.end()) {
                cls = 1;
                major = it->second.id;
                for (size_t i = 0; i < it->second.columns.size(); ++i) {
                    if (SameName(it->second.columns[i].column.name, p.levels[5])) minor = static_cast<int>(i) + 1;
                }
            }
        } else if (!p.levels[0].empty()) {
            cls = 3;
            major = SchemaId(db, p.levels[1]);
        }
        Value value = p.value.null || p.value.kind == ValueKind::Binary ? p.value : NameValue(ValueText(p.value));
        rs.rows.push_back({IntValue(cls),
                           NameValue(cls == 0   ? "DATABASE"
                                     : cls == 1 ? "OBJECT_OR_COLUMN"
                                                : "SCHEMA"),
                           IntValue(major), IntValue(minor), NameValue(p.name), value});
    }
    return rs;
}

ResultSet Principals(const Database& db) {
    ResultSet rs;
    rs.columns = {{"name", SqlType::NVarChar, 128}, {"principal_id", SqlType::Int, 4}, {"type", SqlType::Char, 1}};
    rs.rows.push_back({NameValue("dbo"), IntValue(1), TextValue("S")});
    rs.rows.push_back({NameValue("public"), IntValue(0), TextValue("R")});
    for (const Principal& p : db.principals) {
        rs.rows.push_back({NameValue(p.name), IntValue(p.id), TextValue(std::string(1, p.type))});
    }
    return rs;
}

ResultSet Permissions(const Database& db) {
    ResultSet rs;
    rs.columns = {{"state", SqlType::Char, 1},
                  {"state_desc", SqlType::NVarChar, 60},
                  {"permission_name", SqlType::NVarChar, 128},
                  {"major_id", SqlType::Int, 4},
                  {"grantee", SqlType::NVarChar, 128}};
    for (const Permission& p : db.permissions) {
        auto it = db.objects.find(NameKey(p.object));
        rs.rows.push_back({TextValue(std::string(1, p.state)), NameValue(p.state == 'G' ? "GRANT" : "DENY"),
                           NameValue(p.permission), IntValue(it == db.objects.end() ? 0 : it->second.id),
                           NameValue(p.principal)});
    }
    return rs;
}

ResultSet Indexes(const Database& db, char kind) {
    ResultSet rs;
    rs.columns = {{"object_id", SqlType::Int, 4}, {"name", SqlType::NVarChar, 128}};
    for (const Database::Part& part : db.parts) {
        if (part.kind != kind) continue;
        auto it = db.objects.find(NameKey(part.table));
        rs.rows.push_back({IntValue(it == db.objects.end() ? 0 : it->second.id), NameValue(part.name)});
    }
    return rs;
}

// sys.types: the built-in types a script names, and the user's (ids from 257)
ResultSet Types(const Database& db, bool collections) {
    ResultSet rs;
    rs.columns = {{"name", SqlType::NVarChar, 128},
                  {collections ? "xml_collection_id" : "user_type_id", SqlType::Int, 4},
                  {"schema_id", SqlType::Int, 4},
                  {"is_user_defined", SqlType::Bit, 1}};
    if (!collections) {
        static const char* const kBuiltIn[] = {
            "int",      "bigint",    "smallint", "tinyint", "bit",   "decimal", "char",    "varchar",         "nchar",
            "nvarchar", "varbinary", "datetime", "date",    "money", "xml",     "sysname", "uniqueidentifier"};
        int id = 1;
        for (const char* t : kBuiltIn) rs.rows.push_back({NameValue(t), IntValue(id++), IntValue(4), IntValue(0)});
    }
    int id = collections ? 65536 : 257;
    for (const Database::UserType& t : db.types) {
        if ((t.kind == 'X') != collections) continue;
        rs.rows.push_back({NameValue(t.name), IntValue(id++), IntValue(SchemaId(db, t.schema)), IntValue(1)});
    }
    return rs;
}

// sys.server_principals and sys.sql_logins: sa and the logins made by CREATE
// LOGIN (kept in master)
ResultSet Logins(ServerState& state) {
    ResultSet rs;
    rs.columns = {{"name", SqlType::NVarChar, 128}, {"principal_id", SqlType::Int, 4}, {"type", SqlType::Char, 1}};
    rs.rows.push_back({NameValue("sa"), IntValue(1), TextValue("S")});
    const Database* master = state.findDatabase("master");
    if (master == nullptr) return rs;
    for (const Principal& p : master->principals) {
        if (p.type == 'L') rs.rows.push_back({NameValue(p.name), IntValue(256 + p.id), TextValue("S")});
    }
    return rs;
}

// The constraints' views: constraints are not kept, so they hold no rows.
ResultSet Constraints() {
    ResultSet rs;
    rs.columns = {
        {"name", SqlType::NVarChar, 128}, {"object_id", SqlType::Int, 4}, {"parent_object_id", SqlType::Int, 4}};
    return rs;
}

// INFORMATION_SCHEMA's views
ResultSet InformationTables(const Database& db, bool views) {
    ResultSet rs;
    rs.columns = {{"TABLE_CATALOG", SqlType::NVarChar, 128},
                  {"TABLE_SCHEMA", SqlType::NVarChar, 128},
                  {"TABLE_NAME", SqlType::NVarChar, 128},
                  {views ? "VIEW_DEFINITION" : "TABLE_TYPE", SqlType::NVarChar, views ? 4000 : 10}};
    for (const auto& [key, o] : db.objects) {
        if (o.kind != ObjectKind::Table && o.kind != ObjectKind::View) continue;
        if (views && o.kind != ObjectKind::View) continue;
        const std::string last = views ? o.definition : o.kind == ObjectKind::Table ? "BASE TABLE" : "VIEW";
        rs.rows.push_back({NameValue(db.name), NameValue(o.schema), NameValue(o.name), NameValue(last)});
    }
    return rs;
}

ResultSet InformationColumns(const Database& db) {
    ResultSet rs;
    rs.columns = {{"TABLE_CATALOG", SqlType::NVarChar, 128}, {"TABLE_SCHEMA", SqlType::NVarChar, 128},
                  {"TABLE_NAME", SqlType::NVarChar, 128},    {"COLUMN_NAME", SqlType::NVarChar, 128},
                  {"ORDINAL_POSITION", SqlType::Int, 4},     {"IS_NULLABLE", SqlType::VarChar, 3},
                  {"DATA_TYPE", SqlType::NVarChar, 128},     {"CHARACTER_MAXIMUM_LENGTH", SqlType::Int, 4}};
    for (const auto& [key, o] : db.objects) {
        for (size_t i = 0; i < o.columns.size(); ++i) {
            const TableColumn& c = o.columns[i];
            const bool text = c.column.type != SqlType::Int && c.column.type != SqlType::SmallInt &&
                              c.column.type != SqlType::TinyInt && c.column.type != SqlType::DateTime;
            rs.rows.push_back({NameValue(db.name), NameValue(o.schema), NameValue(o.name), NameValue(c.column.name),
                               IntValue(static_cast<int64_t>(i) + 1), TextValue(c.notNull ? "NO" : "YES"),
                               NameValue(DataType(c)), text ? IntValue(c.column.length) : NullValue()});
        }
    }
    return rs;
}

ResultSet InformationRoutines(const Database& db) {
    ResultSet rs;
    rs.columns = {{"ROUTINE_CATALOG", SqlType::NVarChar, 128},
                  {"ROUTINE_SCHEMA", SqlType::NVarChar, 128},
                  {"ROUTINE_NAME", SqlType::NVarChar, 128},
                  {"ROUTINE_TYPE", SqlType::NVarChar, 20},
                  {"ROUTINE_DEFINITION", SqlType::NVarChar, 4000}};
    for (const auto& [key, o] : db.objects) {
        if (o.kind != ObjectKind::Procedure && o.kind != ObjectKind::Function) continue;
        rs.rows.push_back({NameValue(db.name), NameValue(o.schema), NameValue(o.name),
                           NameValue(o.kind == ObjectKind::Procedure ? "PROCEDURE" : "FUNCTION"),
                           NameValue(o.definition)});
    }
    return rs;
}

ResultSet InformationSchemata(const Database& db) {
    ResultSet rs;
    rs.columns = {{"CATALOG_NAME", SqlType::NVarChar, 128},
                  {"SCHEMA_NAME", SqlType::NVarChar, 128},
                  {"SCHEMA_OWNER", SqlType::NVarChar, 128}};
    for (const auto& [id, name] : db.schemas)
        rs.rows.push_back({NameValue(db.name), NameValue(name), NameValue("dbo")});
    return rs;
}

}  // namespace

Value NameValue(const std::string& name) {
    Value v = TextValue(name);
    v.national = true;
    return v;
}

std::string ObjectTypeCode(const DbObject& o) {
    switch (o.kind) {
        case ObjectKind::Table: return "U";
        case ObjectKind::View: return "V";
        case ObjectKind::Procedure: return "P";
        case ObjectKind::Trigger: return "TR";
        case ObjectKind::Function: break;
    }
    // a function returning TABLE is inline, one returning @name TABLE multi-statement
    const std::string upper = UpperAscii(o.definition);
    const size_t returns = upper.find("RETURNS");
    if (returns != std::string::npos) {
        const size_t word = upper.find_first_not_of(" \t\r\n", returns + 7);
        if (word != std::string::npos && upper.compare(word, 5, "TABLE") == 0) return "IF";
        if (word != std::string::npos && upper[word] == '@') return "TF";
    }
    return "FN";
}

std::string ObjectTypeDescription(const std::string& code) {
    if (code == "U") return "USER_TABLE";
    if (code == "V") return "VIEW";
    if (code == "P") return "SQL_STORED_PROCEDURE";
    if (code == "TR") return "SQL_TRIGGER";
    if (code == "IF") return "SQL_INLINE_TABLE_VALUED_FUNCTION";
    if (code == "TF") return "SQL_TABLE_VALUED_FUNCTION";
    return "SQL_SCALAR_FUNCTION";
}

std::optional<ResultSet> ObjectView(ServerState& state, const Database& db, const std::string& schema,
                                    const std::string& name) {
    if (SameName(schema, "sys")) {
        if (SameName(name, "server_principals") || SameName(name, "sql_logins")) return Logins(state);
        static const struct {
            const char* name;
            const char* type;
        } kParts[] = {{"objects", nullptr}, {"all_objects", nullptr}, {"tables", "U"},
                      {"views", "V"},       {"procedures", "P"},      {"triggers", "TR"}};
        for (const auto& k : kParts) {
            if (SameName(name, k.name)) return Objects(db, k.type);
        }
        if (SameName(name, "schemas")) return Schemas(db);
        if (SameName(name, "columns") || SameName(name, "all_columns")) return Columns(db);
        if (SameName(name, "sql_modules") || SameName(name, "all_sql_modules")) return Modules(db);
        if (SameName(name, "extended_properties")) return Properties(db);
        if (SameName(name, "database_principals")) return Principals(db);
        if (SameName(name, "database_permissions")) return Permissions(db);
        if (SameName(name, "indexes")) return Indexes(db, 'I');
        if (SameName(name, "stats")) return Indexes(db, 'S');
        if (SameName(name, "types")) return Types(db, false);
        if (SameName(name, "xml_schema_collections")) return Types(db, true);
        for (const char* c : {"foreign_keys", "check_constraints", "default_constraints", "key_constraints"}) {
            if (SameName(name, c)) return Constraints();
        }
    }
    if (SameName(schema, "INFORMATION_SCHEMA")) {
        if (SameName(name, "TABLES")) return InformationTables(db, false);
        if (SameName(name, "VIEWS")) return InformationTables(db, true);
        if (SameName(name, "COLUMNS")) return InformationColumns(db);
        if (SameName(name, "ROUTINES")) return InformationRoutines(db);
        if (SameName(name, "SCHEMATA")) return InformationSchemata(db);
    }
    return std::nullopt;
}

}  // namespace standin
