#include "standin/engine/catalog_views.h"

#include "standin/engine/object_views.h"
#include "standin/sql/sql_parser.h"
#include "standin/text.h"

namespace standin {

namespace {

struct Background {
    int spid;
    const char* command;
};
const Background kBackground[] = {{1, "LOG WRITER"}, {2, "RECOVERY WRITER"}, {3, "LAZY WRITER"}, {4, "LOCK MONITOR"}};

bool Is(const std::vector<std::string>& parts, const char* schema, const char* name) {
    if (!SameName(parts.back(), name)) return false;
    if (parts.size() == 1) return true;
    const std::string& s = parts[parts.size() - 2];
    return s.empty() || SameName(s, schema) || SameName(s, "dbo");
}

ResultSet SysDatabases(ServerState& state) {
    ResultSet rs;
    rs.columns = {
        {"name", SqlType::NVarChar, 128},   {"dbid", SqlType::SmallInt, 2},       {"sid", SqlType::VarBinary, 85},
        {"mode", SqlType::SmallInt, 2},     {"status", SqlType::Int, 4},          {"status2", SqlType::Int, 4},
        {"crdate", SqlType::DateTime, 8},   {"reserved", SqlType::DateTime, 8},   {"category", SqlType::Int, 4},
        {"cmptlevel", SqlType::TinyInt, 1}, {"filename", SqlType::NVarChar, 260}, {"version", SqlType::SmallInt, 2}};
    for (const Database* db : state.databases()) {
        rs.rows.push_back({TextValue(db->name), IntValue(db->id), TextValue(std::string(1, '\x01')), IntValue(0),
                           IntValue(db->system ? 65544 : 65536), IntValue(1627389952),
                           DateTimeFromSeconds1900(db->created), IntValue(0), IntValue(0), IntValue(150),
                           db->dataFileName.empty() ? NullValue() : TextValue(db->dataFileName), IntValue(904)});
    }
    return rs;
}

ResultSet SysDatabasesNew(ServerState& state) {
    ResultSet rs;
    rs.columns = {{"name", SqlType::NVarChar, 128},
                  {"database_id", SqlType::Int, 4},
                  {"create_date", SqlType::DateTime, 8},
                  {"compatibility_level", SqlType::TinyInt, 1},
                  {"state_desc", SqlType::NVarChar, 60}};
    for (const Database* db : state.databases()) {
        rs.rows.push_back({TextValue(db->name), IntValue(db->id), DateTimeFromSeconds1900(db->created), IntValue(150),
                           TextValue("ONLINE")});
    }
    return rs;
}

// sys.dm_exec_connections: how each session is connected.
ResultSet ExecConnections(ServerState& state) {
    ResultSet rs;
    rs.columns = {{"session_id", SqlType::Int, 4},           {"net_transport", SqlType::NVarChar, 40},
                  {"protocol_type", SqlType::NVarChar, 40},  {"protocol_version", SqlType::Int, 4},
                  {"encrypt_option", SqlType::NVarChar, 40}, {"auth_scheme", SqlType::NVarChar, 40}};
    for (const SessionEntry& s : state.sessions()) {
        rs.rows.push_back({IntValue(s.spid), TextValue("TCP"), TextValue("TSQL"),
                           IntValue(static_cast<int32_t>(s.tdsVersion)), TextValue(s.encrypted ? "TRUE" : "FALSE"),
                           TextValue("SQL")});
    }
    return rs;
}

ResultSet SysObjects(Database* db) {
    ResultSet rs;
    rs.columns = {{"name", SqlType::NVarChar, 128}, {"id", SqlType::Int, 4},       {"xtype", SqlType::Char, 2},
                  {"type", SqlType::Char, 2},       {"uid", SqlType::SmallInt, 2}, {"parent_obj", SqlType::Int, 4},
                  {"crdate", SqlType::DateTime, 8}};
    if (db == nullptr) return rs;
    for (const auto& [key, o] : db->objects) {
        int parent = 0;
        if (!o.parent.empty()) {
            auto it = db->objects.find(NameKey(o.parent));
            if (it != db->objects.end()) parent = it->second.id;
        }
        rs.rows.push_back({TextValue(o.name), IntValue(o.id), TextValue(ObjectTypeCode(o)),
                           TextValue(ObjectTypeCode(o)), IntValue(1), IntValue(parent),
                           DateTimeFromSeconds1900(o.created)});
    }
    return rs;
}

}  // namespace

bool IsBackgroundSession(int spid) {
    for (const Background& b : kBackground) {
        if (b.spid == spid) return true;
    }
    return false;
}

std::optional<ResultSet> CatalogView(ServerState& state, const std::string& currentDatabase,
                                     const std::vector<std::string>& parts) {
    if (Is(parts, "sys", "sysdatabases")) return SysDatabases(state);
    if (parts.size() >= 2 && SameName(parts[parts.size() - 2], "sys") && SameName(parts.back(), "databases")) {
        return SysDatabasesNew(state);
    }
    if (parts.size() >= 2 && SameName(parts[parts.size() - 2], "sys") &&
        SameName(parts.back(), "dm_exec_connections")) {
        return ExecConnections(state);
    }
    if (parts.size() >= 2) {
        const std::string db =
            parts.size() >= 3 && !parts[parts.size() - 3].empty() ? parts[parts.size() - 3] : currentDatabase;
        const Database* found = state.findDatabase(db);
        if (found != nullptr) {
            std::optional<ResultSet> view = ObjectView(state, *found, parts[parts.size() - 2], parts.back());
            if (view) return view;
        }
    }
    if (Is(parts, "sys", "sysobjects")) {
        const std::string db =
            parts.size() >= 3 && !parts[parts.size() - 3].empty() ? parts[parts.size() - 3] : currentDatabase;
        return SysObjects(state.findDatabase(db));
    }
    return std::nullopt;
}

ResultSet SessionList(ServerState& state, int callerSpid, const std::optional<Value>& filter) {
    ResultSet rs;
    rs.columns = {
        {"spid", SqlType::SmallInt, 2},       {"ecid", SqlType::SmallInt, 2},    {"status", SqlType::NChar, 30},
        {"loginame", SqlType::NVarChar, 128}, {"hostname", SqlType::NChar, 128}, {"blk", SqlType::Char, 5},
        {"dbname", SqlType::NVarChar, 128},   {"cmd", SqlType::NChar, 16},       {"request_id", SqlType::Int, 4}};
    auto wanted = [&](int spid, const std::string& login, bool active) {
        if (!filter || filter->null) return true;
        if (filter->isNumber) return filter->number == spid;
        if (SameName(filter->text, "active")) return active;
        return SameName(filter->text, login);
    };
    for (const Background& b : kBackground) {
        if (!wanted(b.spid, "sa", true)) continue;
        rs.rows.push_back({IntValue(b.spid), IntValue(0), TextValue("background"), TextValue("sa"), TextValue(""),
                           TextValue("0"), NullValue(), TextValue(b.command), IntValue(0)});
    }
    for (const SessionEntry& s : state.sessions()) {
        const bool self = s.spid == callerSpid;
        if (!wanted(s.spid, s.login, self)) continue;
        rs.rows.push_back({IntValue(s.spid), IntValue(0), TextValue(self ? "runnable" : "sleeping"), TextValue(s.login),
                           s.host ? TextValue(*s.host) : NullValue(), TextValue("0"),
                           s.database.empty() ? NullValue() : TextValue(s.database),
                           TextValue(self ? "SELECT" : "AWAITING COMMAND"), IntValue(0)});
    }
    return rs;
}

}  // namespace standin
