#include "records/output_log.h"

#include <exception>

#include "common/run_settings.h"
#include "platform/services.h"
#include "records/completion_marker.h"
#include "records/kill_log.h"

namespace modTalmerin {

void WriteOutputLog(const std::string& text) {
    platform::Current().files->Replace(RunSettings.OutputFile, text + "\r\n");
}

bool OutputLogNamesAnotherRecord() {
    platform::FileSystem& files = *platform::Current().files;
    const std::string& output = RunSettings.OutputFile;
    if (files.SameFile(output, kKillLogPath)) return true;
    std::string marker;
    try {
        marker = CompletionMarkerPath();
    } catch (const std::exception&) {
        return false;  // no marker path: there is none to mistake
    }
    return files.SameFile(output, marker);
}

}  // namespace modTalmerin
