#include "isqlw/query_tool.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "common/failure.h"
#include "db/access/batch.h"
#include "db/access/connection.h"
#include "db/access/connection_string.h"
#include "db/access/database_failure.h"
#include "db/access/failure_numbers.h"
#include "db/access/odbc_text.h"
#include "db/access/server_name.h"
#include "isqlw/batches_ahead.h"
#include "isqlw/output_file.h"
#include "isqlw/script_text.h"
#include "isqlw/text_output.h"
#include "platform/narrow_odbc_text.h"
#include "platform/services.h"

namespace isqlw {

namespace {

// How much of the script is read at a time.
constexpr std::size_t kScriptPieceBytes = std::size_t{64} * 1024;
// The server takes a batch of at most 65,536 network packets of 4 KB.
constexpr std::size_t kLargestBatchBytes = std::size_t{65536} * 4096;
// The longest name the server takes, in UTF-16 units as it keeps names.
constexpr std::size_t kLongestName = 128;
// How much of the script is held ready, in UTF-16 units, while a batch runs.
constexpr std::size_t kAheadUnits = std::size_t{512} * 1024;

void Wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// The connection string's server for /S: the local one when it is not given.
std::string Server(const std::string& given) {
    if (given.empty()) return kServer;
    const std::optional<dbaccess::ServerName> server = dbaccess::ParseServerName(given);
    if (!server) {
        throw modTalmerin::Failure(dbaccess::kInvalidArgument,
                                   "The server (/S) is not host, host,port (a port from 1 to 65535) or host\\instance");
    }
    return dbaccess::ConnectionServer(*server);
}

// Opens the connection, or reports why it cannot be opened (a value that
// cannot be written into the connection string among the reasons).
bool Connect(dbaccess::Connection& connection, Arguments& arguments, TextOutput& out) {
    std::string connectionString;
    bool open = false;
    try {
        connectionString = modTalmerin::BuildConnectionString(Server(arguments.server), arguments.database,
                                                              arguments.login, arguments.password);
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
    } catch (const std::bad_alloc&) {
        // The memory for the script's next piece itself.
        out.ToolError(0, "The script cannot be run further: this process has no memory left to read it.");
        failed = true;
        return false;
    }
}

// Why a batch is not sent, or nothing when it may go; `firstLine` is where
// it starts in the script.
std::string Refusal(const ReadyBatch& batch, int firstLine) {
    const std::string line = "Line " + std::to_string(firstLine + batch.flawLine - 1) + " of the script";
    switch (batch.flaw) {
        case Flaw::NulByte:
            return line +
                   " holds a NUL byte, which no script text holds: the batch was not sent, and the script is "
                   "read no further.";
        case Flaw::NotText:
            return line + " holds bytes that are not text in the script's character set: the batch was not sent.";
        case Flaw::NoMemory:
            return "The batch that starts at line " + std::to_string(firstLine) +
                   " of the script is larger than this process can hold and was not sent.";
        case Flaw::BadCount:
            return line +
                   " is a GO line whose count is not a whole number from 1 to 2147483647: the batch was not sent.";
        case Flaw::None: break;
    }
    if (batch.tooLarge) {
        return "The batch is larger than the server accepts (65,536 network packets of 4 KB) and was not sent.";
    }
    return {};
}

// Sends one batch after its prompts, as many times as its GO line says;
// true when it ran without error each time.
bool RunOneBatch(const ReadyBatch& batch, int firstLine, dbaccess::Connection& connection, const OutputFile& file,
                 TextOutput& out) {
    out.Prompts(batch.lines + 1);                              // its lines and the GO line (or the end)
    if (batch.blank && batch.flaw == Flaw::None) return true;  // nothing to send, whatever its length
    const std::string refusal = Refusal(batch, firstLine);
    if (!refusal.empty()) {
        out.ToolError(0, refusal);
        return false;
    }
    bool clean = true;
    for (long time = 0; time < batch.count && !file.Failed(); ++time) {
        try {
            if (!dbaccess::RunBatch(connection, batch, out)) clean = false;
        } catch (const std::bad_alloc&) {
            out.ToolError(0, "The batch that starts at line " + std::to_string(firstLine) +
                                 " of the script ran out of memory; what it gave back may be missing.");
            return false;
        }
    }
    return clean;
}

// Runs the script batch by batch, each sent once its GO line is read.
bool RunScript(Arguments& arguments, const OutputFile& file, TextOutput& out) {
    // The driver cuts a longer name to the server's most, and so would run
    // the script in another database.
    if (dbaccess::ToWide(arguments.database).size() > kLongestName) {
        out.ToolError(0,
                      "The database name is longer than 128 characters, the most a SQL Server name may have: "
                      "nothing was sent.");
        Wipe(arguments.password);
        return false;
    }
    // Opened at the first read: a script that cannot be opened is told as one
    // that cannot be read. A FIFO is waited for: whoever named it writes it.
    auto text = std::make_shared<ScriptText>([script = std::shared_ptr<platform::FileReader>(),
                                              path = arguments.script](char* bytes, std::size_t room) mutable {
        if (!script) script = platform::Current().files->OpenReader(path, platform::FifoOpen::WaitForWriter);
        return script->ReadRawPiece(bytes, room);
    });
    BatchesAhead batches([text](std::string& piece) { text->ReadPiece(kScriptPieceBytes, piece); }, kLargestBatchBytes,
                         kAheadUnits, platform::NarrowOdbcTextIsUtf8());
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
    int firstLine = 1;
    do {
        if (!RunOneBatch(batch, firstLine, connection, file, out)) clean = false;
        firstLine += batch.lines + 1;  // and its GO line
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
    // The finished output is moved onto its path: onto the script itself,
    // by whatever path, link or spelling the two name it.
    if (platform::Current().files->SameFile(arguments.script, arguments.output)) {
        Wipe(arguments.password);
        problems +=
            "isqlw: the output file (/o) is the script file (/i): the output would replace the script, "
            "so nothing was run\n";
        return 2;
    }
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
