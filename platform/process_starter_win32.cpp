#include <windows.h>

#include <cstdint>

#include "common/failure.h"
#include "platform/bound_function_win32.h"
#include "platform/code_page_win32.h"
#include "platform/process_starter.h"

namespace platform {

namespace {

// The run-time's number for an argument the call cannot take.
constexpr std::int32_t kInvalidProcedureCall = 5;

using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

// A name that the code page cannot hold would start another program, or
// none: it is refused instead.
std::string Exactly(const std::string& text, const char* what) {
    std::optional<std::string> bytes = ToCodePageExactly(text);
    if (!bytes) {
        throw modTalmerin::Failure(kInvalidProcedureCall, std::string("Cannot start a program: its ") + what +
                                                              " has characters the ANSI code page cannot hold");
    }
    return *bytes;
}

class ShellProcessStarter : public ProcessStarter {
public:
    std::int32_t Start(const std::string& verb, const std::string& file, const std::string& parameters,
                       std::int32_t showCommand) override {
        const std::string ansiVerb = Exactly(verb, "verb");
        const std::string ansiFile = Exactly(file, "file name");
        const std::string ansiParameters = Exactly(parameters, "parameters");
        const HINSTANCE result = shellExecute_.Get()(nullptr, ansiVerb.c_str(), ansiFile.c_str(),
                                                     ansiParameters.c_str(), nullptr, showCommand);
        // The shell's answer is an integer in a handle's clothes.
        return static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(result));
    }

private:
    BoundFunction<ShellExecuteFunction> shellExecute_{L"shell32.dll", "ShellExecuteA"};
};

}  // namespace

ProcessStarter& SystemProcessStarter() {
    static ShellProcessStarter starter;
    return starter;
}

}  // namespace platform
