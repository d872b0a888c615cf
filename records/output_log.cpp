#include "records/output_log.h"

#include <exception>

#include "common/run_settings.h"
#include "platform/services.h"
#include "records/completion_marker.h"
#include "records/kill_log.h"
#include "records/whole_file.h"

namespace modTalmerin {

// A failed write leaves the log of an earlier run as it was.
void WriteOutputLog(const std::string& text) {
    ReplaceWhole(*platform::Current().files, RunSettings.OutputFile, text + "\r\n");
}

bool OutputLogNamesAnotherRecord() {
    platform::FileSystem& files = *platform::Current().files;
    const std::string& output = RunSettings.OutputFile;
    try {
        return files.SameFile(output, CompletionMarkerPath()) || files.SameFile(output, kKillLogPath);
    } catch (const std::exception&) {
        return false;  // no marker path: there is none to mistake
    }
}

}  // namespace modTalmerin
