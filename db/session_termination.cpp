#include "db/session_termination.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/run_settings.h"
#include "db/access/failure_numbers.h"
#include "db/access/recordset.h"
#include "db/server_connection.h"
#include "db/sql_text.h"
#include "db/whole_number.h"
#include "platform/text_encoding.h"
#include "platform/visible_text.h"
#include "records/kill_log.h"

namespace modTalmerin {

namespace {

// What is kept of a session that uses the database.
struct MatchingSession {
    std::optional<std::string> id;
    std::optional<std::string> database;
    std::optional<std::string> host;
    std::optional<std::string> login;
};

std::string KillStatement(const MatchingSession& session) {
    const std::string id = session.id.value_or("");
    const std::optional<std::int32_t> number = ParseWholeNumber(id);
    if (!number) throw Failure(kNotAWholeNumber, "The session id '" + id + "' is not a whole number");
    return "KILL " + SqlWholeNumber(*number);
}

// A value as the server gave it, its control characters shown: a line
// break in a host name cannot begin a line of its own. Null adds nothing.
std::string Shown(const std::optional<std::string>& value) {
    return platform::VisibleText(value.value_or(""), platform::Layout::Shown);
}

// One line per session, whatever its values hold.
std::string KillLogLine(const MatchingSession& session) {
    return "Kill Process>DBName:" + Shown(session.database) + " Host:" + Shown(session.host) +
           " User:" + Shown(session.login);
}

}  // namespace

void KillDatabaseSessions() {
    std::unique_ptr<dbaccess::Recordset> sessions;
    try {
        dbaccess::Connection& connection = UseServerConnection();
        sessions = connection.Execute("sp_who", dbaccess::kCommandText);
        if (!sessions) return;
        // The list is read to its end first: the connection carries one
        // statement at a time, and the KILLs go over it too.
        std::vector<MatchingSession> matching;
        if (!(sessions->Bof() && sessions->Eof())) {
            const std::string wanted = platform::UpperCase(RunSettings.DatabaseName);
            while (!sessions->Eof()) {
                const std::optional<std::string> database = sessions->Field("dbname");
                if (database && platform::UpperCase(*database) == wanted) {
                    matching.push_back(
                        {sessions->Field("spid"), database, sessions->Field("hostname"), sessions->Field("loginame")});
                }
                sessions->MoveNext();
            }
        }
        sessions->Close();
        sessions.reset();
        for (const MatchingSession& session : matching) {
            connection.Execute(KillStatement(session), dbaccess::kCommandText);
            WriteKillLog(KillLogLine(session));
        }
    } catch (...) {
        // Quiet end: the drop that follows reports a session left running.
        if (sessions && sessions->State() == dbaccess::kStateOpen) sessions->Close();
    }
}

}  // namespace modTalmerin
