#include "platform/program.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/os_error_win32.h"
#include "platform/wide_text_win32.h"
#include "platform/windows_command_line.h"

namespace platform {

std::string ProgramFile() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            throw modTalmerin::Failure(kFileNotFound, "Cannot find the program file: " + OsErrorText(GetLastError()));
        }
        if (length < buffer.size()) return Utf8(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

// The system's own text, not the run-time's arguments: quotes and blanks
// stay as they were typed.
std::string ArgumentText(int, char**) {
    const std::string commandLine = Utf8(GetCommandLineW());
    return commandLine.substr(ArgumentTextStart(commandLine));
}

// Other processes read the command line from the block that GetCommandLineW
// points into; the run-time's argv is a copy of it.
void EraseArgument(int argc, char** argv, int index) {
    if (index < 1 || index >= argc) return;
    std::memset(argv[index], 0, std::strlen(argv[index]));
    wchar_t* const line = GetCommandLineW();
    const std::string text = Utf8(line);
    const std::size_t start = ArgumentTextStart(text);
    const std::vector<WindowsArgument> arguments = ReadWindowsCommandLine(text.substr(start));
    if (static_cast<std::size_t>(index) > arguments.size()) return;
    const WindowsArgument& argument = arguments[static_cast<std::size_t>(index) - 1];
    // Each character is as many UTF-16 units here as in the system's text.
    const std::size_t begin = Wide(text.substr(0, start + argument.begin)).size();
    const std::size_t end = Wide(text.substr(0, start + argument.end)).size();
    for (std::size_t i = begin; i < end; ++i) line[i] = L'\0';
}

}  // namespace platform
