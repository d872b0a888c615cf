#include "app/entry.h"

#include "app/command_line.h"
#include "app/usage_message.h"
#include "common/run_settings.h"
#include "db/installation_session.h"
#include "platform/services.h"
#include "records/completion_marker.h"

namespace modTalmerin {

const char* const kUnreadableCommandLineText =
    "The command line holds characters that this system cannot read. Nothing has been done.";

void Main(const std::optional<std::string>& argumentText, const HideArgumentText& hide) {
    ClearCompletionMarker();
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
        RunInstallation(RunSettings.Choice);
    } catch (...) {
        // A failure the steps below did not handle (their own report could
        // not be written): the run ends without a message.
    }
}

}  // namespace modTalmerin
