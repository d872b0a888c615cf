#include "app/entry.h"

#include "app/command_line.h"
#include "app/usage_message.h"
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

const char* const kMarkerRemainsText =
    "The completion marker of an earlier run cannot be deleted, so the outcome of this run could not be told. "
    "Nothing has been done.";

const char* const kMarkerRemainsLogPrefix = "Completion Marker Error: ";

void Main(const std::optional<std::string>& argumentText, const HideArgumentText& hide) {
    const std::optional<std::string> markerLeft = ClearCompletionMarker();
    // Nothing before the scan is expected to fail; should the usage box
    // itself fail, the run ends as quietly as after the scan.
    try {
        // A value read otherwise than given could name another database.
        if (!argumentText) {
            platform::Current().boxes->Show(kUnreadableCommandLineText, platform::BoxStyle::Warning);
            return;
        }
        if (hide) {
            for (const TextStretch& password : PasswordStretches(*argumentText)) hide(password.start, password.length);
        }
        const std::vector<std::string> pieces = SplitAtSlashes(*argumentText);
        if (pieces.size() < 2) {
            ShowUsage();
            return;
        }
        ReadSwitches(pieces, RunSettings);
        if (!CommandLineComplete(RunSettings)) {
            ShowUsage();
            return;
        }
        // Neither record may be mistaken for the outcome: the run stops
        // before the server is contacted.
        if (OutputLogNamesAnotherRecord()) {
            platform::Current().boxes->Show(kOutputLogIsARecordText, platform::BoxStyle::Error);
            return;
        }
        if (markerLeft) {
            platform::Current().boxes->Show(kMarkerRemainsText, platform::BoxStyle::Error);
            WriteOutputLog(kMarkerRemainsLogPrefix + *markerLeft);
            return;
        }
        RunInstallation(RunSettings.Choice);
    } catch (...) {
        // A failure the steps below did not handle (their own report could
        // not be written): the run ends without a message.
    }
}

}  // namespace modTalmerin
