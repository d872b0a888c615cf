#include "records/kill_log.h"

#include "platform/services.h"

namespace modTalmerin {

void WriteKillLog(const std::string& text) {
    platform::FileSystem& files = *platform::Current().files;
    try {
        if (files.Length(kKillLogPath) > kKillLogLargest) files.Remove(kKillLogPath);
    } catch (...) {
        // No kill log yet, or one that cannot be measured or deleted: the
        // line is appended all the same.
    }
    files.Append(kKillLogPath, text + "\r\n");
}

}  // namespace modTalmerin
