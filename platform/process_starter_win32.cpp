#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "common/failure.h"
#include "platform/bound_function_win32.h"
#include "platform/code_page_win32.h"
#include "platform/process_starter.h"

namespace platform {

namespace {

// The run-time's number for an argument the call cannot take.
constexpr std::int32_t kInvalidProcedureCall = 5;

using ShellExecuteExFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);
using SleepFunction = void(WINAPI*)(DWORD);

// How long an ended program is given to be gone.
constexpr DWORD kEndWaitMilliseconds = 5000;

// The process handle the shell gave back for the program it started.
class ProcessHandle : public StartedProgram {
public:
    explicit ProcessHandle(HANDLE process) : process_(process) {}
    ~ProcessHandle() override { CloseHandle(process_); }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool WaitForEnd(std::chrono::milliseconds timeout) override {
        const DWORD waited = WaitForSingleObject(process_, static_cast<DWORD>(timeout.count()));
        if (waited == WAIT_OBJECT_0) return true;
        // A handle that cannot be waited on leaves the plain pause.
        if (waited == WAIT_FAILED) sleep_.Get()(static_cast<DWORD>(timeout.count()));
        return false;
    }
    // A program without a console gets no Ctrl-C: no wait is cut short.
    int EndingSignal() const override { return 0; }
    bool End() override {
        if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) return true;
        TerminateProcess(process_, 1);
        return WaitForSingleObject(process_, kEndWaitMilliseconds) == WAIT_OBJECT_0;
    }

private:
    HANDLE process_;
    BoundFunction<SleepFunction> sleep_{L"kernel32.dll", "Sleep"};
};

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

// The shell's answer for a start: above 32 when it started the program; its
// own error value, or the system's error number (2 for a file not found),
// when not, as ShellExecuteA gives them.
std::int32_t ShellResult(BOOL started, HINSTANCE answer, DWORD error) {
    // The shell's answer is an integer in a handle's clothes.
    const auto code = static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(answer));
    if (started) return code > 32 ? code : 42;
    if (code > 0 && code <= 32) return code;
    return error <= 32 ? static_cast<std::int32_t>(error) : 0;
}

class ShellProcessStarter : public ProcessStarter {
public:
    std::int32_t Start(const std::string& verb, const std::string& file, const std::string& parameters,
                       std::int32_t showCommand) override {
        started_.reset();
        const std::string ansiVerb = Exactly(verb, "verb");
        const std::string ansiFile = Exactly(file, "file name");
        const std::string ansiParameters = Exactly(parameters, "parameters");
        // ShellExecuteA's call, with the started process's handle kept: no
        // owner window, no folder of its own, and no error box of the shell's.
        SHELLEXECUTEINFOA call{};
        call.cbSize = sizeof call;
        call.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        call.lpVerb = ansiVerb.c_str();
        call.lpFile = ansiFile.c_str();
        call.lpParameters = ansiParameters.c_str();
        call.nShow = showCommand;
        const BOOL started = shellExecuteEx_.Get()(&call);
        const DWORD error = started ? ERROR_SUCCESS : GetLastError();
        // No handle when the shell gave the document to a program that was
        // already running.
        if (started && call.hProcess != nullptr) started_ = std::make_unique<ProcessHandle>(call.hProcess);
        return ShellResult(started, call.hInstApp, error);
    }

    std::unique_ptr<StartedProgram> TakeStartedProgram() override { return std::move(started_); }

private:
    BoundFunction<ShellExecuteExFunction> shellExecuteEx_{L"shell32.dll", "ShellExecuteExA"};
    std::unique_ptr<StartedProgram> started_;
};

}  // namespace

ProcessStarter& SystemProcessStarter() {
    static ShellProcessStarter starter;
    return starter;
}

}  // namespace platform
