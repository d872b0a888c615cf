#include "platform/program_win32.h"
#include "platform/program.h"

#include <windows.h>

#include <vector>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/file_names.h"
#include "platform/os_error_win32.h"
#include "platform/wide_text_win32.h"
#include "platform/windows_command_line.h"

namespace platform {

std::wstring ProgramFile() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            throw modTalmerin::Failure(kFileNotFound, "Cannot find the program file: " + OsErrorText(GetLastError()));
        }
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::string FileBesideProgram(const std::string& extension) {
    return WithExtension(Utf8(ProgramFile()), '\\', extension);
}

// The system's own text, not the run-time's arguments: quotes and blanks
// stay as they were typed. A lone surrogate is no character: read as U+FFFD
// it would name another database, so the line is no text.
std::optional<std::string> ArgumentText(int /*argc*/, char** /*argv*/) {
    const std::optional<std::string> commandLine = Utf8Exactly(GetCommandLineW());
    if (!commandLine) return std::nullopt;
    return commandLine->substr(ArgumentTextStart(*commandLine));
}

std::string ArgumentTextAsWritten(int /*argc*/, char** /*argv*/) {
    const std::string commandLine = Utf8(GetCommandLineW());
    return commandLine.substr(ArgumentTextStart(commandLine));
}

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
    const std::string commandLine = Utf8(GetCommandLineW());
    return SplitWindowsCommandLine(commandLine.substr(ArgumentTextStart(commandLine)));
}

std::optional<std::vector<std::string>> ProgramArgumentTexts(int /*argc*/, char** /*argv*/) {
    const std::optional<std::string> commandLine = Utf8Exactly(GetCommandLineW());
    if (!commandLine) return std::nullopt;
    return SplitWindowsCommandLine(commandLine->substr(ArgumentTextStart(*commandLine)));
}

}  // namespace platform
