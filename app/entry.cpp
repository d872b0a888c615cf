#include "app/entry.h"

#include "app/command_line.h"
#include "app/usage_message.h"
#include "common/run_settings.h"
#include "db/installation_session.h"
#include "records/completion_marker.h"

namespace modTalmerin {

void Main(const std::string& argumentText) {
    ClearCompletionMarker();
    // Nothing before the scan is expected to fail; should the usage box
    // itself fail, the run ends as quietly as after the scan.
    try {
        const std::vector<std::string> pieces = SplitAtSlashes(argumentText);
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
