#include "script/document_launcher.h"

#include "platform/services.h"

namespace modShell {

std::int32_t ShellDocument(const std::string& file, const std::string& parameters, const std::int16_t& printFlag,
                           std::int16_t& showMode) {
    // Before anything can fail, so the caller's variable holds 1 in any case.
    if (showMode == 0) showMode = 1;
    try {
        const char* verb = printFlag != 0 ? "Print" : "Open";
        // The platform hands the texts to the system in its code page.
        return platform::Current().processes->Start(verb, file, parameters, showMode);
    } catch (...) {
        // The caller sees a launch that did not start; nothing is kept of it.
        return 0;
    }
}

}  // namespace modShell
