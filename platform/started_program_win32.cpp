#include <windows.h>

#include <string>

#include "platform/started_program.h"

namespace platform {

// No wait is cut short on Windows (a program without a console gets no
// Ctrl-C), so this ends the process as it ends any failed run.
void EndAsSignalled(int signal) { ExitProcess(static_cast<UINT>(128 + signal)); }

std::string SignalName(int signal) { return "signal " + std::to_string(signal); }

}  // namespace platform
