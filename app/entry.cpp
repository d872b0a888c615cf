#include "app/entry.h"

#include "app/closing_line.h"
#include "app/command_line.h"
#include "app/usage_message.h"
#include "common/failure.h"
#include "common/run_settings.h"
#include "db/installation_session.h"
#include "platform/services.h"
#include "records/completion_marker.h"
#include "records/output_log.h"

namespace modTalmerin {

const char* const kUnreadableCommandLineText =
    "The command line holds characters that this system cannot read. Nothing has been done.";

const char* const kOutputLogIsARecordText =
    "The output file (/O) names the completion marker or the kill log of this program. Nothing has been done.";

const char* const kOutputLogUncheckedPrefix =
    "The output file (/O) cannot be compared with the completion marker and the kill log of this program: ";

const char* const kMarkerRemainsText =
    "The completion marker of an earlier run cannot be deleted, so the outcome of this run could not be told. "
    "Nothing has been done.";

const char* const kMarkerRemainsLogPrefix = "Completion Marker Error: ";

namespace {

// The run after the marker is cleared (`markerLeft`: why it is still there);
// false when nothing was done (the command line unreadable, incomplete or
// refused).
bool RunCommandLine(const std::optional<std::string>& argumentText, const HideArgumentText& hide,
                    const std::optional<std::string>& markerLeft) {
    bool taken = false;
    // Nothing before the scan is expected to fail; should the usage box
    // itself fail, the run ends as quietly as after the scan.
    try {
        // A value read otherwise than given could name another database.
        if (!argumentText) {
            platform::Current().boxes->Show(kUnreadableCommandLineText, platform::BoxStyle::Warning);
            return false;
        }
        if (hide) {
            for (const TextStretch& password : PasswordStretches(*argumentText)) hide(password.start, password.length);
        }
        const std::vector<std::string> pieces = SplitAtSlashes(*argumentText);
        if (pieces.size() < 2) {
            ShowUsage();
            return false;
        }
        ReadSwitches(pieces, RunSettings);
        if (!CommandLineComplete(RunSettings)) {
            ShowUsage();
            return false;
        }
        // Neither record may be mistaken for the outcome, nor may a file
        // that cannot be told apart from them: the run stops before the
        // server is contacted.
        try {
            if (OutputLogNamesAnotherRecord()) {
                platform::Current().boxes->Show(kOutputLogIsARecordText, platform::BoxStyle::Error);
                return false;
            }
        } catch (const Failure& failure) {
            platform::Current().boxes->Show(
                kOutputLogUncheckedPrefix + failure.Description + ". Nothing has been done.",
                platform::BoxStyle::Error);
            return false;
        }
        if (markerLeft) {
            platform::Current().boxes->Show(kMarkerRemainsText, platform::BoxStyle::Error);
            WriteOutputLog(kMarkerRemainsLogPrefix + *markerLeft);
            return false;
        }
        taken = true;
        RunInstallation(RunSettings.Choice);
    } catch (...) {
        // A failure the steps below did not handle (their own report could
        // not be written): the run ends without a message.
    }
    return taken;
}

}  // namespace

void Main(const std::optional<std::string>& argumentText, const HideArgumentText& hide) {
    const std::optional<std::string> markerLeft = ClearCompletionMarker();
    const bool taken = RunCommandLine(argumentText, hide, markerLeft);
    // A person at a terminal is told how the run ended; an installer, which
    // has none, reads the records.
    platform::WaitLine& line = *platform::Current().waitLine;
    if (!line.Visible()) return;
    try {
        line.Conclude(ClosingLine(taken ? &RunSettings : nullptr, CompletionMarked()));
    } catch (...) {
        // The records hold the outcome; the line is only a courtesy.
    }
}

}  // namespace modTalmerin
