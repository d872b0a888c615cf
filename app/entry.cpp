#include "app/entry.h"

#include "app/closing_line.h"
#include "app/command_line.h"
#include "app/one_run_at_a_time.h"
#include "app/run_checks.h"
#include "app/unattended_settings.h"
#include "app/usage_message.h"
#include "common/run_settings.h"
#include "db/installation_session.h"
#include "platform/logged_message_boxes.h"
#include "platform/services.h"
#include "records/completion_marker.h"
#include "records/output_log.h"

namespace modTalmerin {

const char* const kUnreadableCommandLineText =
    "The command line holds characters that this system cannot read. Nothing has been done.";

const char* const kOutputLogIsARecordText =
    "The output file (/O) names the completion marker or the kill log of this program. Nothing has been done.";

const char* const kMarkerRemainsText =
    "The completion marker of an earlier run cannot be deleted, so the outcome of this run could not be told. "
    "Nothing has been done.";

const char* const kMarkerRemainsLogPrefix = "Completion Marker Error: ";

namespace {

// How far a run came: its command line (or environment) refused, stopped
// before the server by the marker of an earlier run, or handed over.
enum class RunEnd { Refused, Stopped, Taken };

// The exit statuses of TALMERIN_EXIT_STATUS=outcome.
constexpr int kCompletedStatus = 0;
constexpr int kNotCompletedStatus = 1;
constexpr int kRefusedStatus = 2;

// The run after the marker is cleared (`markerLeft`: why it is still there)
// and the environment read (`refusal`: why it is not taken).
RunEnd RunCommandLine(const std::optional<std::string>& argumentText, const std::optional<std::string>& markerLeft,
                      const std::optional<std::string>& refusal) {
    RunEnd end = RunEnd::Refused;
    // Nothing before the scan is expected to fail; should the usage box
    // itself fail, the run ends as quietly as after the scan.
    try {
        if (refusal) {
            platform::Current().boxes->Show(*refusal, platform::BoxStyle::Error);
            return RunEnd::Refused;
        }
        // A value read otherwise than given could name another database.
        if (!argumentText) {
            platform::Current().boxes->Show(kUnreadableCommandLineText, platform::BoxStyle::Warning);
            return RunEnd::Refused;
        }
        const std::vector<std::string> pieces = SplitAtSlashes(*argumentText);
        if (pieces.size() < 2) {
            ShowUsage();
            return RunEnd::Refused;
        }
        ReadSwitches(pieces, RunSettings);
        // The environment's password, off the process list, where /W gives none.
        if (RunSettings.Password.empty() && !UnattendedSettings.password.empty()) {
            RunSettings.Password = UnattendedSettings.password;
            UnattendedSettings.passwordFromEnvironment = true;
        }
        if (!CommandLineComplete(RunSettings)) {
            ShowUsage();
            return RunEnd::Refused;
        }
        // Neither record may be mistaken for the outcome: the run stops
        // before the server is contacted.
        if (OutputLogNamesAnotherRecord()) {
            platform::Current().boxes->Show(kOutputLogIsARecordText, platform::BoxStyle::Error);
            return RunEnd::Refused;
        }
        // Each write of the log would replace the caller's script.
        if (OutputLogIsTheScript()) {
            platform::Current().boxes->Show(kOutputLogIsTheScriptText, platform::BoxStyle::Error);
            return RunEnd::Refused;
        }
        end = RunEnd::Stopped;
        if (markerLeft) {
            platform::Current().boxes->Show(kMarkerRemainsText, platform::BoxStyle::Error);
            WriteOutputLog(kMarkerRemainsLogPrefix + *markerLeft);
            return RunEnd::Stopped;
        }
        if (!RecordsCanBeKept()) return RunEnd::Stopped;
        end = RunEnd::Taken;
        RunInstallation(RunSettings.Choice);
    } catch (...) {
        // A failure the steps below did not handle (their own report could
        // not be written): the run ends without a message.
    }
    return end;
}

int ExitStatus(RunEnd end) {
    if (!UnattendedSettings.exitOutcome) return kCompletedStatus;  // every run ends alike
    if (end == RunEnd::Refused) return kRefusedStatus;
    return end == RunEnd::Taken && CompletionMarked() ? kCompletedStatus : kNotCompletedStatus;
}

// Puts the boxes that TALMERIN_BOXES asks for in place for one run.
class RunBoxes {
public:
    RunBoxes()
        : saved_(platform::Current().boxes),
          logged_(UnattendedSettings.dropExisting ? platform::BoxAnswer::Yes : platform::BoxAnswer::No) {
        if (UnattendedSettings.logBoxes) platform::Current().boxes = &logged_;
    }
    ~RunBoxes() { platform::Current().boxes = saved_; }
    RunBoxes(const RunBoxes&) = delete;
    RunBoxes& operator=(const RunBoxes&) = delete;

private:
    platform::MessageBoxes* saved_;
    platform::LoggedMessageBoxes logged_;
};

}  // namespace

int Main(const std::optional<std::string>& argumentText, const HideArgumentText& hide,
         const std::optional<std::string>& writtenText, const TakeRunLockFunction& takeLock) {
    // The password is off the process list before any box, whatever else is
    // refused, and however long that box stays: found in the text as written,
    // also when it is no text.
    try {
        const std::optional<std::string>& written = writtenText ? writtenText : argumentText;
        if (hide && written) {
            for (const TextStretch& password : PasswordStretches(*written)) hide(password.start, password.length);
        }
    } catch (...) {
        // No memory to find them: the run goes on as it would.
    }
    const std::optional<std::string> refusal = ReadUnattendedSettings(UnattendedSettings);
    const RunBoxes boxes;
    // One run of the program at a time owns its records: a second one
    // touches none of them.
    if (takeLock && !OneRunAtATime(takeLock)) return ExitStatus(RunEnd::Refused);
    const std::optional<std::string> markerLeft = ClearCompletionMarker();
    const RunEnd end = RunCommandLine(argumentText, markerLeft, refusal);
    // A person at a terminal is told how the run ended; an installer, which
    // has none, reads the records.
    platform::WaitLine& line = *platform::Current().waitLine;
    if (line.Visible()) {
        try {
            line.Conclude(
                ClosingLine(end == RunEnd::Taken ? &RunSettings : nullptr, CompletionMarked(), markerLeft.has_value()));
        } catch (...) {
            // The records hold the outcome; the line is only a courtesy.
        }
    }
    return ExitStatus(end);
}

}  // namespace modTalmerin
