#include "db/installation_session.h"

#include "common/run_settings.h"
#include "db/access/connection_string.h"
#include "db/access/server_name.h"
#include "db/database_creation.h"
#include "db/database_removal.h"
#include "db/error_reporting.h"
#include "db/server_connection.h"

namespace modTalmerin {

namespace {

// Seconds a statement may run before it fails as timed out.
constexpr int kCommandTimeoutSeconds = 300;

// The local default instance, or the server TALMERIN_SERVER names (already
// checked for its form), an instance's port found through its Browser.
std::string RunServer() {
    if (UnattendedSettings.server.empty()) return "127.0.0.1";
    return dbaccess::ConnectionServer(dbaccess::ParseServerName(UnattendedSettings.server).value());
}

}  // namespace

void RunInstallation(const std::string& Choice) {
    // An add whose script could not be run must not drop or create anything.
    if (Choice == "a" && !CreationCanBeCompleted()) return;
    try {
        const std::string connectionString =
            BuildConnectionString(RunServer(), "Master", RunSettings.UserName, RunSettings.Password);
        UseServerConnection().Open(connectionString);
        UseServerConnection().SetCommandTimeout(kCommandTimeoutSeconds);
        if (Choice == "a") {
            if (DropExistingDatabase(true)) CreateDatabase();
        } else if (Choice == "r") {
            DropExistingDatabase(false);
        }
        UseServerConnection().Close();
        ServerConnection.reset();
    } catch (...) {
        ReportConnectionError(CurrentFailure());
        // Released without a close: the connection ends with its object.
        ServerConnection.reset();
    }
}

}  // namespace modTalmerin
