#include "isqlw/query_tool.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "common/failure.h"
#include "db/access/batch.h"
#include "db/access/connection.h"
#include "db/access/connection_string.h"
#include "db/access/database_failure.h"
#include "isqlw/batches_ahead.h"
#include "isqlw/output_file.h"
#include "isqlw/text_output.h"
#include "platform/narrow_odbc_text.h"
#include "platform/services.h"

namespace isqlw {

namespace {

// How much of the script is read at a time.
constexpr std::size_t kScriptPieceBytes = std::size_t{64} * 1024;
// The server takes a batch of at most 65,536 network packets of 4 KB.
constexpr std::size_t kLargestBatchBytes = std::size_t{65536} * 4096;
// How much of the script is held ready, in UTF-16 units, while a batch runs.
constexpr std::size_t kAheadUnits = std::size_t{512} * 1024;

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
        // The server's refusal (a message of its own number) says why; the
        // driver's own words that the connection failed then only say it again.
        const auto fromServer = [](const dbaccess::Message& m) { return m.number != 0; };
        const bool serverTold =
            std::any_of(failure.Messages.begin(), failure.Messages.end(),
                        [&](const dbaccess::Message& m) { return !m.IsInformation() && fromServer(m); });
        bool shown = false;
        for (const dbaccess::Message& m : failure.Messages) {
            if (m.IsInformation() || (serverTold && !fromServer(m))) continue;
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

// The next batch of the script. False at its end, and when it cannot be
// read further, which is told and sets `failed`.
bool ReadBatch(BatchesAhead& batches, ReadyBatch& batch, TextOutput& out, bool& failed) {
    try {
        return batches.Next(batch);
    } catch (const modTalmerin::Failure& failure) {
        out.ToolError(failure.Number, "The script cannot be run. " + failure.Description);
        failed = true;
        return false;
    }
}

// Sends one batch after its prompts; true when it ran without error.
bool RunOneBatch(const ReadyBatch& batch, dbaccess::Connection& connection, TextOutput& out) {
    out.Prompts(batch.lines + 1);  // its lines and the GO line (or the end)
    if (batch.blank) return true;
    if (batch.tooLarge) {
        out.ToolError(0,
                      "The batch is larger than the server accepts (65,536 network packets of 4 KB) and was "
                      "not sent.");
        return false;
    }
    return dbaccess::RunBatch(connection, batch, out);
}

// Runs the script batch by batch, each sent once its GO line is read.
bool RunScript(Arguments& arguments, const OutputFile& file, TextOutput& out) {
    // Opened at the first read: a script that cannot be opened is told as one
    // that cannot be read.
    BatchesAhead batches(
        [script = std::shared_ptr<platform::FileReader>(), path = arguments.script](std::string& text) mutable {
            if (!script) script = platform::Current().files->OpenReader(path);
            script->ReadPiece(kScriptPieceBytes, text);
        },
        kLargestBatchBytes, kAheadUnits, platform::NarrowOdbcTextIsUtf8());
    ReadyBatch batch;
    bool failed = false;
    // Read before connecting: a script that cannot be read sends nothing.
    if (!ReadBatch(batches, batch, out, failed)) {
        Wipe(arguments.password);
        return false;
    }
    dbaccess::Connection connection;
    if (!Connect(connection, arguments, out)) return false;
    connection.SetCommandTimeout(0);  // a script runs as long as it needs
    bool clean = true;
    do {
        if (!RunOneBatch(batch, connection, out)) clean = false;
    } while (!file.Failed() && ReadBatch(batches, batch, out, failed));
    try {
        connection.Close();
    } catch (const modTalmerin::Failure&) {
        // the work is done; a failing close changes nothing of it
    }
    return clean && !failed;
}

}  // namespace

int RunQueryTool(Arguments& arguments, std::string& problems) {
    OutputFile file(arguments.output);
    TextOutput out(kServer, &file);
    bool clean = false;
    if (file.Failed()) {
        // Nothing of what the script would do could be told: it is not run.
        Wipe(arguments.password);
    } else {
        clean = RunScript(arguments, file, out);
    }
    // Whatever came last, the output ends with a prompt.
    if (!out.EndsWithPrompt()) out.Prompts(1);
    out.Flush();
    if (!file.Complete()) {
        problems += file.Problem();
        return 1;
    }
    return clean ? 0 : 1;
}

}  // namespace isqlw
