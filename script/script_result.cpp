#include "script/script_result.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>

#include "common/run_settings.h"
#include "platform/services.h"
#include "platform/text_encoding.h"
#include "records/completion_marker.h"
#include "records/output_log.h"
#include "script/read_ahead.h"
#include "script/retry_pause.h"
#include "script/script_messages.h"
#include "script/script_output_path.h"

namespace modTalmerin {

namespace {

using namespace std::chrono_literals;

// The tool gets 5 minutes 10 seconds to deliver its output; a failed step is
// tried again every 30 seconds until then.
constexpr auto kWaitForTool = 310s;
constexpr auto kRetryPause = 30000ms;
// How much of the tool's output is held at a time.
constexpr std::size_t kPieceBytes = 1 << 20;

// Runs one step of the collection until it succeeds. After a failure it reads
// the clock: before the deadline it pauses and runs the same step again, with
// the steps done before it kept; at or after it, it gives up (false). The
// attempts are counted only to tell a person at a terminal what is going on.
template <typename Step>
bool UnderRetryGuard(platform::Clock::TimePoint deadline, const std::string& waitingFor, Step step) {
    for (int attempt = 1;; ++attempt) {
        try {
            step();
            return true;
        } catch (const std::exception&) {
            if (platform::Current().clock->Now() >= deadline) return false;
            PauseBeforeRetry(kRetryPause, waitingFor, attempt + 1);
        }
    }
}

// The server messages of the tool's output, read through one open, piece by
// piece, the next pieces read while one is scanned.
ScriptMessageScanner ScanToolOutput(const std::string& outputPath) {
    const std::unique_ptr<platform::FileReader> output =
        platform::Current().files->OpenReader(outputPath, platform::FifoOpen::AtOnce);
    // Read as the file holds it: the scanner converts what is past ASCII.
    ScriptMessageScanner scanner(platform::FromCodePage);
    {
        ReadAhead pieces(*output, kPieceBytes);
        for (bool complete = false; !complete;) {
            const ReadAhead::Piece piece = pieces.Next();
            complete = piece.bytes == 0;
            scanner.Scan(piece.room, piece.bytes, complete);
        }
    }
    output->Close();
    return scanner;
}

// One report whatever step failed; its own failures go to the caller.
void ReportUnfinishedCollection(const std::string& outputPath) {
    platform::Current().boxes->Show("Database may not be completed", platform::BoxStyle::Error);
    WriteOutputLog("Open Script file('" + outputPath + "') Error: Unable to open file. Database may not be completed");
}

}  // namespace

void CollectScriptResult() {
    const platform::Clock::TimePoint deadline = platform::Current().clock->Now() + kWaitForTool;
    const std::string outputPath = ScriptOutputPath();

    // One attempt opens the output, reads and scans it to its end and closes
    // it; an attempt that fails anywhere is made again whole, from the open.
    ScriptMessageScanner scanner(platform::FromCodePage);
    const bool collected =
        UnderRetryGuard(deadline, "the query tool's output " + outputPath,
                        [&] { scanner = ScanToolOutput(outputPath); }) &&
        UnderRetryGuard(deadline, "the output log " + RunSettings.OutputFile,
                        [&] { WriteOutputLog(scanner.Messages()); }) &&
        UnderRetryGuard(deadline, "the completion marker", [&] {
            if (scanner.Messages().empty()) {
                MarkCompleted();
            } else {
                platform::Current().boxes->Show(
                    "An error occured - Unable to complete the database setup\r\nsee file: " + RunSettings.OutputFile,
                    platform::BoxStyle::Error);
            }
        });
    if (!collected) ReportUnfinishedCollection(outputPath);
}

}  // namespace modTalmerin
