#include "script/script_result.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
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
#include "script/tool_ending.h"

namespace modTalmerin {

namespace {

using namespace std::chrono_literals;

// The tool gets 5 minutes 10 seconds (or the TALMERIN_WAIT_SECONDS asked
// for) to deliver its output; a failed step is tried again every 30 seconds
// until then.
constexpr auto kRetryPause = 30000ms;
// How much of the tool's output is held at a time.
constexpr std::size_t kPieceBytes = 1 << 20;

// What a person at a terminal is told during a pause, for the time left in it
// and the attempt that comes after it.
using StepStatus = std::function<std::string(std::chrono::milliseconds left, int nextAttempt)>;

// What the collection knows while it waits: its deadline, and the query
// tool's end, which ends the pause in progress once.
struct Waiting {
    platform::Clock::TimePoint deadline;
    platform::StartedProgram* tool;  // null once its end has been seen, or when it cannot be watched
    bool toolEnded = false;
};

std::string Seconds(platform::Clock::TimePoint::duration span) {
    return std::to_string(std::chrono::ceil<std::chrono::seconds>(span).count()) + " s";
}

// The counts first: a narrow terminal cuts the end of the line.
std::string CountdownText(std::chrono::milliseconds left, int nextAttempt, const std::string& waitingFor) {
    return "Talmerin: next look in " + Seconds(left) + " (attempt " + std::to_string(nextAttempt) + ") for " +
           waitingFor;
}

// Once the tool has ended without its output, only the deadline is left: the
// report comes after the first look at or past it.
std::string HopelessText(const Waiting& waiting, std::chrono::milliseconds left, const std::string& outputPath) {
    const platform::Clock::TimePoint now = platform::Current().clock->Now();
    platform::Clock::TimePoint report = now + left;
    while (report < waiting.deadline) report += kRetryPause;
    return "Talmerin: report in " + Seconds(report - now) + ", next look in " + Seconds(left) +
           ": the query tool has ended without writing " + outputPath + "; Ctrl-C stops waiting";
}

// Runs one step of the collection until it succeeds. After a failure it reads
// the clock: before the deadline it pauses and runs the same step again, with
// the steps done before it kept; at or after it, it gives up (false). The
// attempts are counted only to tell a person at a terminal what is going on;
// `status` tells what is waited for.
template <typename Step>
bool UnderRetryGuard(Waiting& waiting, const StepStatus& status, Step step) {
    for (int attempt = 1;; ++attempt) {
        try {
            step();
            return true;
        } catch (const std::exception&) {
            if (platform::Current().clock->Now() >= waiting.deadline) return false;
            const int nextAttempt = attempt + 1;
            if (PauseBeforeRetry(kRetryPause, waiting.tool,
                                 [&](std::chrono::milliseconds left) { return status(left, nextAttempt); })) {
                waiting.tool = nullptr;  // one early look; the pauses after it are plain
                waiting.toolEnded = true;
            }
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

// One report whatever step failed; its own failures go to the caller. A
// query tool still running is ended first, and the line says so.
void ReportUnfinishedCollection(const std::string& outputPath, platform::StartedProgram* tool) {
    const std::string toolEnded = EndToolAtDeadline(tool);
    platform::Current().boxes->Show("Database may not be completed", platform::BoxStyle::Error);
    WriteOutputLog("Open Script file('" + outputPath + "') Error: Unable to open file. Database may not be completed" +
                   toolEnded);
}

}  // namespace

void CollectScriptResult(platform::StartedProgram* tool) {
    Waiting waiting{platform::Current().clock->Now() + UnattendedSettings.wait, tool};
    const std::string outputPath = ScriptOutputPath();
    auto waitingFor = [](std::string what) {
        return [what = std::move(what)](std::chrono::milliseconds left, int nextAttempt) {
            return CountdownText(left, nextAttempt, what);
        };
    };

    // One attempt opens the output, reads and scans it to its end and closes
    // it; an attempt that fails anywhere is made again whole, from the open.
    ScriptMessageScanner scanner(platform::FromCodePage);
    const bool collected =
        UnderRetryGuard(
            waiting,
            [&](std::chrono::milliseconds left, int nextAttempt) {
                return waiting.toolEnded ? HopelessText(waiting, left, outputPath)
                                         : CountdownText(left, nextAttempt, "the query tool's output " + outputPath);
            },
            [&] { scanner = ScanToolOutput(outputPath); }) &&
        UnderRetryGuard(waiting, waitingFor("the output log " + RunSettings.OutputFile),
                        [&] { WriteOutputLog(scanner.Messages()); }) &&
        UnderRetryGuard(waiting, waitingFor("the completion marker"), [&] {
            if (scanner.Messages().empty()) {
                MarkCompleted();
            } else {
                platform::Current().boxes->Show(
                    "An error occured - Unable to complete the database setup\r\nsee file: " + RunSettings.OutputFile,
                    platform::BoxStyle::Error);
            }
        });
    if (!collected) ReportUnfinishedCollection(outputPath, waiting.tool);
}

}  // namespace modTalmerin
