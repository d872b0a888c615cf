#include "standin/engine/catalog_functions.h"

#include <ctime>

#include "standin/engine/calendar.h"
#include "standin/engine/catalog_statements.h"
#include "standin/engine/object_views.h"
#include "standin/text.h"

namespace standin {

namespace {

const DbObject* ById(Database* db, const Value& id) {
    if (db == nullptr || id.null) return nullptr;
    for (const auto& [key, o] : db->objects) {
        if (o.id == id.number) return &o;
    }
    return nullptr;
}

// Now, as GETDATE gives it (in datetime, or datetime2 for SYSDATETIME,
// datetimeoffset with the local offset for SYSDATETIMEOFFSET).
Value Clock(bool utc, ValueKind kind) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (utc)
        gmtime_r(&now, &tm);
    else
        localtime_r(&now, &tm);
    const long long seconds = tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
    Value v = DateTimeValue(kind, DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                            seconds * kTicksPerSecond, kind == ValueKind::DateTime ? 0 : 7);
    if (kind == ValueKind::DateTimeOffset) v.offset = static_cast<int>(tm.tm_gmtoff / 60);
    return v;
}

}  // namespace

std::optional<Value> CatalogFunction(Batch& b, const std::string& name, const std::vector<Value>& args) {
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : NullValue(); };
    Database* db = b.state().findDatabase(b.session().database);
    if (name == "SCHEMA_ID" || name == "SCHEMA_NAME") {
        if (db == nullptr) return NullValue();
        for (const auto& [id, schema] : db->schemas) {
            if (name == "SCHEMA_ID" && SameName(schema, args.empty() ? "dbo" : ValueText(arg(0)))) return IntValue(id);
            if (name == "SCHEMA_NAME" && (args.empty() ? 1 : arg(0).number) == id) return NameValue(schema);
        }
        return NullValue();
    }
    if (name == "OBJECT_NAME" || name == "OBJECT_SCHEMA_NAME" || name == "OBJECT_DEFINITION") {
        const DbObject* o = ById(db, arg(0));
        if (o == nullptr) return NullValue();
        if (name == "OBJECT_NAME") return NameValue(o->name);
        if (name == "OBJECT_SCHEMA_NAME") return NameValue(o->schema);
        return o->definition.empty() ? NullValue() : NameValue(o->definition);
    }
    if (name == "COL_LENGTH") {
        const std::optional<std::vector<std::string>> parts = NameParts(b, ValueText(arg(0)));
        const DbObject* o = parts ? FindObject(b, *parts) : nullptr;
        if (o == nullptr) return NullValue();
        for (const TableColumn& c : o->columns) {
            if (!SameName(c.column.name, ValueText(arg(1)))) continue;
            const bool wide = c.column.type == SqlType::NVarChar || c.column.type == SqlType::NChar;
            const bool whole = c.column.type == SqlType::Int;
            return IntValue(whole ? 4 : wide ? c.column.length * 2 : c.column.length);
        }
        return NullValue();
    }
    if (name == "TYPE_ID") {
        static const char* const kTypes[] = {"int",    "varchar",  "nvarchar",  "char",    "nchar", "bit",
                                             "bigint", "datetime", "varbinary", "sysname", "xml",   "uniqueidentifier"};
        for (const char* t : kTypes) {
            if (SameName(ValueText(arg(0)), t)) return IntValue(56);
        }
        if (db != nullptr) {
            for (const Database::UserType& t : db->types) {
                if (t.kind == 'T' &&
                    (SameName(t.name, ValueText(arg(0))) || SameName(t.schema + "." + t.name, ValueText(arg(0)))))
                    return IntValue(257);
            }
        }
        return NullValue();
    }
    if (name == "DATABASEPROPERTYEX") {
        if (b.state().findDatabase(ValueText(arg(0))) == nullptr) return NullValue();
        const std::string p = UpperAscii(ValueText(arg(1)));
        if (p == "STATUS") return NameValue("ONLINE");
        if (p == "RECOVERY") return NameValue("FULL");
        if (p == "COLLATION") return NameValue("SQL_Latin1_General_CP1_CI_AS");
        if (p == "UPDATEABILITY") return NameValue("READ_WRITE");
        if (p == "USERACCESS") return NameValue("MULTI_USER");
        if (p == "VERSION") return IntValue(904);
        return NullValue();
    }
    // the stand-in's logins hold every right
    if (name == "IS_MEMBER" || name == "IS_SRVROLEMEMBER" || name == "HAS_PERMS_BY_NAME") return IntValue(1);
    if (name == "USER_ID") return IntValue(1);
    if (name == "SUSER_ID") return IntValue(1);
    if (name == "GETUTCDATE") return Clock(true, ValueKind::DateTime);
    if (name == "SYSDATETIME") return Clock(false, ValueKind::DateTime2);
    if (name == "SYSDATETIMEOFFSET") return Clock(false, ValueKind::DateTimeOffset);
    if (name == "SCOPE_IDENTITY" || name == "IDENT_CURRENT") return NullValue();
    if (name == "FORMATMESSAGE") return TextValue(ValueText(arg(0)));
    if (name.rfind("ERROR_", 0) == 0) {
        const std::optional<Message>& m = b.caught();
        if (!m) return NullValue();
        if (name == "ERROR_MESSAGE") return NameValue(m->text);
        if (name == "ERROR_NUMBER") return IntValue(m->number);
        if (name == "ERROR_SEVERITY") return IntValue(m->severity);
        if (name == "ERROR_STATE") return IntValue(m->state);
        if (name == "ERROR_LINE") return IntValue(m->line);
        return m->procedure.empty() ? NullValue() : NameValue(m->procedure);
    }
    return std::nullopt;
}

}  // namespace standin
