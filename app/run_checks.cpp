#include "app/run_checks.h"

#include <exception>
#include <optional>
#include <string>

#include "common/run_settings.h"
#include "platform/services.h"
#include "records/completion_marker.h"
#include "records/output_log.h"
#include "script/script_output_path.h"

namespace modTalmerin {

const char* const kOutputLogIsTheScriptText = "The output file (/O) is the install script (/I). Nothing has been done.";

const char* const kMarkerCannotBeMadeText =
    "The completion marker cannot be made in the folder of this program, so the outcome of this run could not be "
    "told. Nothing has been done.";

std::string TempFolderNotWritableText(const std::string& folder) {
    return "The temporary folder (/T) " + folder +
           " is not a folder that this run can write, so the query tool could not write its output there. Nothing "
           "has been done.";
}

const char* const kMarkerCannotBeMadeLogPrefix = "Completion Marker Error: ";

const char* const kTempFolderLogPrefix = "Temporary Folder Error: ";

namespace {

// Why no file can be made beside `path` (a file of the run's own, made and
// removed again), or nothing when one can: the folder is there, is a
// folder, and the run may write it.
std::optional<std::string> WhyNoFileBeside(const std::string& path) {
    try {
        platform::Current().files->Stage(path);
        return std::nullopt;
    } catch (const std::exception& failure) {
        return std::string(failure.what());
    }
}

}  // namespace

bool OutputLogIsTheScript() {
    return RunSettings.Choice == "a" &&
           platform::Current().files->SameFile(RunSettings.OutputFile, RunSettings.InputFile);
}

bool RecordsCanBeKept() {
    platform::MessageBoxes& boxes = *platform::Current().boxes;
    // Without it a completed run would read as a failed one, after the work.
    if (const std::optional<std::string> why = WhyNoFileBeside(CompletionMarkerPath())) {
        boxes.Show(kMarkerCannotBeMadeText, platform::BoxStyle::Error);
        WriteOutputLog(kMarkerCannotBeMadeLogPrefix + *why);
        return false;
    }
    // The query tool, run as this run's user, writes its output there.
    if (RunSettings.Choice == "a") {
        if (const std::optional<std::string> why = WhyNoFileBeside(ScriptOutputPath())) {
            boxes.Show(TempFolderNotWritableText(RunSettings.TempFolder), platform::BoxStyle::Error);
            WriteOutputLog(kTempFolderLogPrefix + RunSettings.TempFolder + ": " + *why);
            return false;
        }
    }
    return true;
}

}  // namespace modTalmerin
