#include "standin/engine/builtin_functions.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include "standin/engine/calendar.h"
#include "standin/engine/catalog_functions.h"
#include "standin/engine/catalog_statements.h"
#include "standin/engine/date_functions.h"
#include "standin/engine/dynamic_statements.h"
#include "standin/engine/object_views.h"
#include "standin/engine/temporary_tables.h"
#include "standin/engine/text_functions.h"
#include "standin/text.h"

namespace standin {

namespace {

// schema.function (arguments): a scalar function the database keeps
Value UserFunction(Batch& b, const std::string& name, const std::vector<Value>& args) {
    const std::vector<std::string> parts = NameParts(b, name).value_or(std::vector<std::string>{name});
    const DbObject* o = FindObject(b, parts);
    if (o == nullptr || o->kind != ObjectKind::Function || ObjectTypeCode(*o) != "FN") {
        throw MakeError(4121, 16, 1,
                        "Cannot find either column \"" + parts.front() +
                            "\" or the user-defined function or aggregate \"" + name + "\", or the name is ambiguous.");
    }
    const std::string definition = o->definition;
    return RunFunction(b, name, definition, args);
}

}  // namespace

Value BuiltinFunction(Batch& b, const std::string& name, const std::vector<Value>& args) {
    std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : NullValue(); };
    if (name == "DB_NAME") {
        if (args.empty()) {
            Database* db = b.state().findDatabase(b.session().database);
            return TextValue(db ? db->name : b.session().database);
        }
        for (Database* db : b.state().databases()) {
            if (db->id == arg(0).number) return TextValue(db->name);
        }
        return NullValue();
    }
    if (name == "DB_ID") {
        Database* db = b.state().findDatabase(args.empty() ? b.session().database : ValueText(arg(0)));
        return db ? IntValue(db->id) : NullValue();
    }
    if (name == "SUSER_SNAME" || name == "SUSER_NAME") return TextValue(b.session().login);
    if (name == "USER_NAME") return TextValue("dbo");
    if (name == "HOST_NAME") return b.session().hostName.empty() ? NullValue() : TextValue(b.session().hostName);
    if (name == "APP_NAME") return TextValue(b.session().program);
    if (name == "GETDATE") {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        const long long seconds = tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
        return DateTimeValue(ValueKind::DateTime, DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                             seconds * kTicksPerSecond);
    }
    if (name == "SERVERPROPERTY") {
        const std::string p = UpperAscii(ValueText(arg(0)));
        if (p == "PRODUCTVERSION") return TextValue("15.0.2000.5");
        if (p == "SERVERNAME" || p == "MACHINENAME") return TextValue(b.server());
        if (p == "EDITION") return TextValue("Developer Edition (64-bit)");
        if (p == "COLLATION") return TextValue("SQL_Latin1_General_CP1_CI_AS");
        // what version checks of toolkits ask: a Developer Edition of 2019, standalone
        if (p == "PRODUCTMAJORVERSION") return TextValue("15");
        if (p == "PRODUCTMINORVERSION") return TextValue("0");
        if (p == "PRODUCTLEVEL") return TextValue("RTM");
        if (p == "ENGINEEDITION") return IntValue(3);
        if (p == "ISCLUSTERED" || p == "ISHADRENABLED" || p == "ISSINGLEUSER" || p == "ISFULLTEXTINSTALLED")
            return IntValue(0);
        return NullValue();
    }
    if (name == "LEN") {
        if (arg(0).null) return NullValue();
        std::string t = ValueText(arg(0));
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return IntValue(static_cast<int64_t>(Utf16Length(t)));
    }
    if (name == "UPPER" || name == "LOWER" || name == "LTRIM" || name == "RTRIM") {
        if (arg(0).null) return NullValue();
        std::string t = ValueText(arg(0));
        if (name == "UPPER") return TextValue(UpperText(t));
        if (name == "LOWER") return TextValue(LowerAscii(t));
        if (name == "LTRIM") return TextValue(t.substr(std::min(t.find_first_not_of(' '), t.size())));
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return TextValue(t);
    }
    if (name == "ISNULL" || name == "COALESCE") {
        for (const Value& v : args) {
            if (!v.null) return v;
        }
        return NullValue();
    }
    if (name == "OBJECT_ID") {
        const std::optional<std::vector<std::string>> named = NameParts(b, ValueText(arg(0)));
        if (!named) return NullValue();
        const std::vector<std::string>& parts = *named;
        // a temporary table by its name alone only from tempdb
        if (IsTemporaryName(parts.back()) && (parts.size() < 3 || parts[parts.size() - 3].empty()) &&
            !SameName(b.session().database, "tempdb"))
            return NullValue();
        const DbObject* o = FindObject(b, parts);
        if (o == nullptr) return NullValue();
        // a schema named must be the object's; a type given must be its type
        if (parts.size() >= 2 && !parts[parts.size() - 2].empty() && !SameName(parts[parts.size() - 2], o->schema))
            return NullValue();
        if (args.size() > 1 && !arg(1).null && !SameName(ValueText(arg(1)), ObjectTypeCode(*o))) return NullValue();
        return IntValue(o->id);
    }
    if (name == "OBJECTPROPERTY") {
        const std::string p = UpperAscii(ValueText(arg(1)));
        Database* db = b.state().findDatabase(b.session().database);
        if (db == nullptr) return NullValue();
        for (const auto& [key, o] : db->objects) {
            if (o.id != arg(0).number) continue;
            ObjectKind k = ObjectKind::Table;
            if (p == "ISUSERTABLE" || p == "ISTABLE")
                k = ObjectKind::Table;
            else if (p == "ISVIEW")
                k = ObjectKind::View;
            else if (p == "ISPROCEDURE")
                k = ObjectKind::Procedure;
            else if (p == "ISTRIGGER")
                k = ObjectKind::Trigger;
            else if (p == "ISSCALARFUNCTION" || p == "ISTABLEFUNCTION" || p == "ISINLINEFUNCTION")
                return IntValue(o.kind == ObjectKind::Function && ObjectTypeCode(o) == (p == "ISSCALARFUNCTION"  ? "FN"
                                                                                        : p == "ISTABLEFUNCTION" ? "TF"
                                                                                                                 : "IF")
                                    ? 1
                                    : 0);
            else if (p == "ISMSSHIPPED" || p == "ISSCHEMABOUND" || p == "ISENCRYPTED")
                return IntValue(0);
            else if (p == "EXECISQUOTEDIDENTON" || p == "EXECISANSINULLSON")
                return IntValue(o.kind == ObjectKind::Table ? 0 : 1);
            else
                return NullValue();
            return IntValue(o.kind == k ? 1 : 0);
        }
        return NullValue();
    }
    if (name.find('.') != std::string::npos) return UserFunction(b, name, args);
    if (std::optional<Value> v = TextFunction(name, args)) return *v;
    if (std::optional<Value> v = DateFunction(name, args)) return *v;
    if (std::optional<Value> v = CatalogFunction(b, name, args)) return *v;
    throw MakeError(195, 15, 10, "'" + name + "' is not a recognized built-in function name.");
}

std::optional<Value> GlobalVariable(Batch& b, const std::string& name) {
    if (name == "@@SPID") return IntValue(b.session().spid);
    if (name == "@@VERSION") {
        return TextValue(
            "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)\n\tTalmerin stand-in for tests, no part of the "
            "shipped tool");
    }
    if (name == "@@SERVERNAME") return TextValue(b.server());
    if (name == "@@TRANCOUNT") return IntValue(b.session().transaction.count());
    if (name == "@@ROWCOUNT") return IntValue(b.session().rowCount);
    if (name == "@@ERROR") return IntValue(b.session().lastError);
    if (name == "@@LANGUAGE") return TextValue("us_english");
    if (name == "@@TEXTSIZE") return IntValue(2147483647);
    if (name == "@@MAX_PRECISION") return IntValue(38);
    return std::nullopt;
}

}  // namespace standin
