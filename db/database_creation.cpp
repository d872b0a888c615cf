#include "db/database_creation.h"

#include <cstdint>
#include <optional>

#include "common/failure.h"
#include "common/run_settings.h"
#include "db/access/failure_numbers.h"
#include "db/access/recordset.h"
#include "db/error_reporting.h"
#include "db/server_connection.h"
#include "db/sql_text.h"
#include "db/whole_number.h"
#include "script/script_run.h"

namespace modTalmerin {

namespace {

// The size as the statement carries it, or the failure that keeps the
// statement from being sent. Whether a whole number is big enough is the
// server's to judge.
std::string FileSize(const std::string& size, const std::string& what) {
    const std::optional<std::int32_t> megabytes = ParseWholeNumber(size);
    if (!megabytes) {
        throw Failure(kNotAWholeNumber,
                      "The size of the " + what + " is not a whole number from 0 to 2147483647: '" + size + "'");
    }
    return SqlWholeNumber(*megabytes);
}

// One file of the database: (NAME=...,FILENAME=...,SIZE=...,FILEGROWTH=...).
std::string FileDefinition(const std::string& suffix, const std::string& extension, const std::string& size,
                           const std::string& growth) {
    const std::string& name = RunSettings.DatabaseName;
    return "(NAME=" + SqlDelimitedIdentifier(name + "_" + suffix) +
           ",FILENAME=" + SqlStringLiteral(RunSettings.DatabasePath + "\\" + name + suffix + extension) +
           ",SIZE=" + size + ",FILEGROWTH=" + growth + ")";
}

}  // namespace

std::string BuildCreateStatement() {
    const std::string primarySize = FileSize(RunSettings.PrimaryFileSize, "primary file (/D)");
    const std::string logSize = FileSize(RunSettings.LogFileSize, "log file (/L)");
    return "CREATE DATABASE " + SqlDelimitedIdentifier(RunSettings.DatabaseName) + " ON " +
           FileDefinition("dat", ".mdf", primarySize, "10") + " LOG ON " +
           FileDefinition("log", ".ldf", logSize + "MB", "5MB");
}

bool CreationCanBeCompleted() {
    try {
        CheckScriptToolParameters();
        // A size that cannot be sent stops the add before a database is
        // dropped for it.
        (void)BuildCreateStatement();
    } catch (...) {
        ReportStatementError(CurrentFailure(), "Create Database Error: ");
        return false;
    }
    return InstallScriptCanBeRun();
}

void CreateDatabase() {
    try {
        UseServerConnection().Execute(BuildCreateStatement(), dbaccess::kOptionUnspecified);
        RunInstallScript();
    } catch (...) {
        ReportStatementError(CurrentFailure(), "Create Database Error: ");
    }
}

}  // namespace modTalmerin
