#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/argument_memory.h"
#include "platform/wide_text_win32.h"
#include "platform/windows_command_line.h"

namespace platform {

namespace {

// Other processes read the command line from the block that GetCommandLineW
// points into. Stars keep the line whole and its arguments where they were.
void ClearUnits(std::size_t begin, std::size_t end) {
    wchar_t* const line = GetCommandLineW();
    for (std::size_t i = begin; i < end; ++i) line[i] = L'*';
}

// The UTF-16 units before a byte offset of the UTF-8 form of a line: each
// character is as many units there as in Wide() of it.
std::size_t UnitsBefore(const std::string& line, std::size_t offset) { return Wide(line.substr(0, offset)).size(); }

}  // namespace

// The line as it was before any stretch of it was overwritten: the offsets
// of the argument text are offsets into that.
struct ArgumentMemory::Layout {
    std::string line;
    std::size_t argumentStart;
};

ArgumentMemory::ArgumentMemory(int /*argc*/, char** /*argv*/) : layout_(std::make_unique<Layout>()) {
    layout_->line = Utf8(GetCommandLineW());
    layout_->argumentStart = ArgumentTextStart(layout_->line);
}

ArgumentMemory::~ArgumentMemory() = default;

void ArgumentMemory::Overwrite(std::size_t start, std::size_t length) {
    const std::size_t begin = layout_->argumentStart + start;
    ClearUnits(UnitsBefore(layout_->line, begin), UnitsBefore(layout_->line, begin + length));
}

void EraseArgument(int argc, char** argv, int index) {
    if (index < 1 || index >= argc) return;
    std::memset(argv[index], 0, std::strlen(argv[index]));
    const std::string line = Utf8(GetCommandLineW());
    const std::size_t offset = ArgumentTextStart(line);
    const std::vector<WindowsArgument> arguments = ReadWindowsCommandLine(line.substr(offset));
    if (static_cast<std::size_t>(index) > arguments.size()) return;
    const WindowsArgument& argument = arguments[static_cast<std::size_t>(index) - 1];
    ClearUnits(UnitsBefore(line, offset + argument.begin), UnitsBefore(line, offset + argument.end));
}

}  // namespace platform
