#include "records/output_log.h"

#include "common/run_settings.h"
#include "platform/services.h"

namespace modTalmerin {

void WriteOutputLog(const std::string& text) {
    platform::Current().files->Replace(RunSettings.OutputFile, text + "\r\n");
}

}  // namespace modTalmerin
