#include "isqlw/query_tool.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "common/failure.h"
#include "db/access/batch.h"
#include "db/access/connection.h"
#include "db/access/connection_string.h"
#include "db/access/database_failure.h"
#include "isqlw/script_batches.h"
#include "isqlw/text_output.h"
#include "platform/services.h"

namespace isqlw {

namespace {

void Wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// Opens the connection, or reports why it cannot be opened (a value that
// cannot be written into the connection string among the reasons).
bool Connect(dbaccess::Connection& connection, Arguments& arguments, TextOutput& out) {
    std::string connectionString;
    bool open = false;
    try {
        connectionString =
            modTalmerin::BuildConnectionString(kServer, arguments.database, arguments.login, arguments.password);
        Wipe(arguments.password);
        connection.Open(connectionString);
        open = true;
    } catch (const dbaccess::DatabaseFailure& failure) {
        bool shown = false;
        for (const dbaccess::Message& m : failure.Messages) {
            if (m.IsInformation()) continue;
            out.OnMessage(m);
            shown = true;
        }
        if (!shown) out.ToolError(0, failure.Description);
    } catch (const modTalmerin::Failure& failure) {
        out.ToolError(0, failure.Description);
    }
    Wipe(arguments.password);
    Wipe(connectionString);
    return open;
}

bool RunBatches(const std::string& script, dbaccess::Connection& connection, TextOutput& out) {
    bool clean = true;
    const std::vector<Batch> batches = SplitBatches(script);
    for (const Batch& batch : batches) {
        out.Prompts(batch.lines + 1);  // its lines and the GO line (or the end)
        if (!batch.blank && !dbaccess::RunBatch(connection, batch.text, out)) clean = false;
    }
    return clean;
}

std::string TemporaryNameBeside(const std::string& path) {
    std::random_device source;
    const unsigned long tag = (static_cast<unsigned long>(source()) << 16) ^ source();
    char hex[17];
    (void)std::snprintf(hex, sizeof hex, "%08lx", tag & 0xFFFFFFFFul);  // eight digits fit
    return path + "." + hex + ".tmp";
}

// The output file appears whole or not at all.
bool WriteOutput(const std::string& path, const std::string& text, std::string& problems) {
    platform::FileSystem& files = *platform::Current().files;
    const std::string temporary = TemporaryNameBeside(path);
    try {
        files.Replace(temporary, text);
        files.Rename(temporary, path);
        return true;
    } catch (const modTalmerin::Failure& failure) {
        problems += "isqlw: cannot write the output file: " + failure.Description + "\n";
    }
    try {
        if (files.Exists(temporary)) files.Remove(temporary);
    } catch (const modTalmerin::Failure&) {
        // the failure above is the one to tell
    }
    return false;
}

}  // namespace

int RunQueryTool(Arguments& arguments, std::string& problems) {
    TextOutput out(kServer);
    bool clean = false;
    std::string script;
    bool haveScript = false;
    try {
        script = platform::Current().files->Read(arguments.script);
        haveScript = true;
    } catch (const modTalmerin::Failure& failure) {
        out.ToolError(failure.Number, "The script cannot be run. " + failure.Description);
        Wipe(arguments.password);
    }
    if (haveScript) {
        dbaccess::Connection connection;
        if (Connect(connection, arguments, out)) {
            connection.SetCommandTimeout(0);  // a script runs as long as it needs
            clean = RunBatches(script, connection, out);
            try {
                connection.Close();
            } catch (const modTalmerin::Failure&) {
                // the work is done; a failing close changes nothing of it
            }
        }
    }
    // Whatever came last, the output ends with a prompt.
    const std::string& text = out.Text();
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "> ") != 0) out.Prompts(1);
    if (!WriteOutput(arguments.output, out.Text(), problems)) return 1;
    return clean ? 0 : 1;
}

}  // namespace isqlw
