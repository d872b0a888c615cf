/*
 * Looks the configured database up in sysdatabases and, when a row comes back, ends its sessions
 * and drops it over the shared server connection, which must already be open. The name is read
 * from RunSettings at each step, so it has to stay the same throughout. An exception from any step
 * of the removal lands in one handler, which reports it and turns it into false.
 */
#include "db/database_removal.h"

#include <memory>

#include "common/run_settings.h"
#include "db/access/failure_numbers.h"
#include "db/access/recordset.h"
#include "db/error_reporting.h"
#include "db/server_connection.h"
#include "db/session_termination.h"
#include "db/sql_text.h"
#include "platform/services.h"
#include "records/completion_marker.h"
#include "records/output_log.h"

namespace modTalmerin {

std::string BuildDropStatement() { return "DROP DATABASE " + SqlDelimitedIdentifier(RunSettings.DatabaseName); }

std::string BuildExistenceQuery() {
    // Here the name is a string literal, in the drop it is an identifier, and the two escape
    // differently: O'Brien becomes N'O''Brien' here but [O'Brien] there.
    return "select * from sysdatabases where name = " + SqlStringLiteral(RunSettings.DatabaseName);
}

std::string DropConfirmationText() {
    const std::string& name = RunSettings.DatabaseName;
    return "A database with the name '" + name + "' already exists in the SQL server.\r\n" +
           "To continue the installation must delete the existing database before it can create a new one.\r\n" +
           "\r\n" + "Are you sure you want to delete the existing '" + name + "'?\r\n" +
           "If you choose No the installation will not be able to continue.";
}

bool DropExistingDatabase(bool confirm) {
    std::unique_ptr<dbaccess::Recordset> found;
    try {
        const std::string query = BuildExistenceQuery();
        found = std::make_unique<dbaccess::Recordset>();
        found->Open(query, UseServerConnection());
        if (found->Eof()) {
            // Nothing to remove counts as a finished removal, so the marker is due here too.
            if (!confirm) MarkCompleted();
            return true;
        }
        bool agreed = true;  // remove drops without asking
        if (confirm) {
            agreed = platform::Current().boxes->Show(DropConfirmationText(), platform::BoxStyle::Question) ==
                     platform::BoxAnswer::Yes;
        }
        // Ends the lookup before other statements use the same connection, whichever answer was
        // given.
        found->Close();
        found.reset();
        if (!agreed) {
            WriteOutputLog("Drop Database : Database still exists");
            return false;
        }
        // SQL Server refuses to drop a database that is in use, so its sessions go first.
        KillDatabaseSessions();
        UseServerConnection().Execute(BuildDropStatement(), dbaccess::kOptionUnspecified);
        // Reached only when the drop did not throw, so a refused drop leaves no marker.
        if (!confirm) MarkCompleted();
        return true;
    } catch (...) {
        ReportStatementError(CurrentFailure(), "Drop Database Error: ");
        return false;
    }
}

}  // namespace modTalmerin
