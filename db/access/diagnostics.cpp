#include "db/access/diagnostics.h"

#include "db/access/odbc_text.h"

#include <algorithm>
#include <optional>

namespace dbaccess {

namespace {

// Fields of SQL Server's own diagnostics (odbcss.h of the SQL Server
// drivers; FreeTDS's header names only some of them).
constexpr SQLSMALLINT kDiagMessageState = -1150;
constexpr SQLSMALLINT kDiagSeverity = -1151;
constexpr SQLSMALLINT kDiagServerName = -1152;
constexpr SQLSMALLINT kDiagLine = -1154;

// A handle and the calls that read its diagnostics.
struct Source {
    SQLSMALLINT handleType;
    SQLHANDLE handle;
    decltype(&::SQLGetDiagRecW) getDiagRec;
    decltype(&::SQLGetDiagFieldW) getDiagField;
};

std::string TextField(const Source& source, SQLSMALLINT record, SQLSMALLINT field) {
    SQLWCHAR buffer[256];
    SQLSMALLINT length = 0;  // in bytes
    const SQLRETURN rc =
        source.getDiagField(source.handleType, source.handle, record, field, buffer, sizeof buffer, &length);
    if (!SQL_SUCCEEDED(rc) || length <= 0) return {};
    const std::size_t units = static_cast<std::size_t>(length) / sizeof(SQLWCHAR);
    return FromWide(buffer, std::min<std::size_t>(units, sizeof buffer / sizeof(SQLWCHAR) - 1));
}

// Drivers differ in the width they write (FreeTDS writes 16 bits where the
// SQL Server drivers write 32): the buffer starts zeroed and only the low 16
// bits count. nullopt when the driver does not know the field.
std::optional<int> NumberField(const Source& source, SQLSMALLINT record, SQLSMALLINT field) {
    SQLINTEGER value = 0;
    const SQLRETURN rc =
        source.getDiagField(source.handleType, source.handle, record, field, &value, sizeof value, nullptr);
    if (!SQL_SUCCEEDED(rc)) return std::nullopt;
    return static_cast<int>(value & 0xFFFF);
}

// The leading tags a driver puts before a server's message, e.g.
// "[FreeTDS][SQL Server]" or "[Microsoft][ODBC SQL Server Driver][SQL Server]".
std::size_t ServerTagsEnd(const std::string& text) {
    static const std::string kServerTag = "[SQL Server]";
    std::size_t at = 0;
    while (at < text.size() && text[at] == '[') {
        const std::size_t close = text.find(']', at);
        if (close == std::string::npos) break;
        if (text.compare(at, close + 1 - at, kServerTag) == 0) return close + 1;
        at = close + 1;
    }
    return 0;
}

std::vector<Message> Read(const Source& source) {
    std::vector<Message> messages;
    if (source.handle == SQL_NULL_HANDLE) return messages;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR sqlState[6] = {};
        SQLINTEGER native = 0;
        WideText text(512, 0);
        SQLSMALLINT length = 0;
        SQLRETURN rc = source.getDiagRec(source.handleType, source.handle, record, sqlState, &native, text.data(),
                                         static_cast<SQLSMALLINT>(text.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<std::size_t>(length) + 1, 0);
            rc = source.getDiagRec(source.handleType, source.handle, record, sqlState, &native, text.data(),
                                   static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        Message m;
        m.sqlState = FromWide(sqlState, 5);
        m.number = native;
        const std::size_t shown = std::min<std::size_t>(static_cast<std::size_t>(length), text.size() - 1);
        m.text = FromWide(text.data(), shown);
        const std::optional<int> severity = NumberField(source, record, kDiagSeverity);
        const std::optional<int> state = NumberField(source, record, kDiagMessageState);
        if (severity) {
            // 0 is also what the driver manager answers for records it keeps
            // itself; the SQLSTATE tells information from errors then.
            m.severity = *severity > 0 ? *severity : -1;
            m.state = state.value_or(0);
        } else if (state && *state > 0) {
            // FreeTDS has no severity field and keeps the class in the state
            // field instead; the message's own state does not reach us.
            m.severity = *state;
        }
        m.line = NumberField(source, record, kDiagLine).value_or(0);
        if (m.line == 0xFFFF) m.line = 0;  // a message of the driver itself
        m.server = TextField(source, record, kDiagServerName);
        if (m.server.empty()) m.server = TextField(source, record, SQL_DIAG_SERVER_NAME);
        messages.push_back(std::move(m));
    }
    return messages;
}

}  // namespace

bool Message::IsInformation() const {
    if (severity >= 0) return severity <= 10;
    return sqlState.compare(0, 2, "01") == 0;
}

bool Message::FromServer() const { return severity > 0; }

std::string Message::ServerText() const { return text.substr(ServerTagsEnd(text)); }

std::vector<Message> ReadMessages(SQLSMALLINT handleType, SQLHANDLE handle) {
    return Read({handleType, handle, &::SQLGetDiagRecW, &::SQLGetDiagFieldW});
}

std::vector<Message> ReadMessages(const StatementCalls& calls) {
    return Read({SQL_HANDLE_STMT, calls.statement, calls.getDiagRec, calls.getDiagField});
}

}  // namespace dbaccess
