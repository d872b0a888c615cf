#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/argument_memory.h"
#include "platform/wide_text_win32.h"
#include "platform/windows_command_line.h"

namespace platform {

namespace {

// Other processes read the command line from the block that GetCommandLineW
// points into; each character there is as many UTF-16 units as in Wide() of
// the text, so a stretch of the UTF-8 text is found by counting. Stars keep
// the line whole and its arguments where they were, so that a later stretch
// is found in it just the same.
void ClearCommandLine(std::size_t start, std::size_t length) {
    wchar_t* const line = GetCommandLineW();
    const std::string text = Utf8(line);
    const std::size_t begin = Wide(text.substr(0, start)).size();
    const std::size_t end = Wide(text.substr(0, start + length)).size();
    for (std::size_t i = begin; i < end; ++i) line[i] = L'*';
}

std::size_t ArgumentTextOffset() { return ArgumentTextStart(Utf8(GetCommandLineW())); }

}  // namespace

void OverwriteArgumentText(int /*argc*/, char** /*argv*/, const std::string& /*argumentText*/, std::size_t start,
                           std::size_t length) {
    ClearCommandLine(ArgumentTextOffset() + start, length);
}

void EraseArgument(int argc, char** argv, int index) {
    if (index < 1 || index >= argc) return;
    std::memset(argv[index], 0, std::strlen(argv[index]));
    const std::size_t offset = ArgumentTextOffset();
    const std::vector<WindowsArgument> arguments = ReadWindowsCommandLine(Utf8(GetCommandLineW()).substr(offset));
    if (static_cast<std::size_t>(index) > arguments.size()) return;
    const WindowsArgument& argument = arguments[static_cast<std::size_t>(index) - 1];
    ClearCommandLine(offset + argument.begin, argument.end - argument.begin);
}

}  // namespace platform
