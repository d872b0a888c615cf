// Child processes for the end-to-end tests, on Windows.
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "platform/os_error_win32.h"
#include "platform/wide_text_win32.h"
#include "platform/windows_command_line.h"
#include "tests/support/standin_harness.h"

namespace testsupport {

namespace {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    void Close() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// A pipe whose child end is inherited and whose own end is not.
void MakePipe(Handle& read, Handle& write, bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (CreatePipe(read.out(), write.out(), &inherit, 0) == 0) throw std::runtime_error("RunProcess: no pipe");
    SetHandleInformation(childReads ? write.get() : read.get(), HANDLE_FLAG_INHERIT, 0);
}

void ReadAll(HANDLE from, std::string& into) {
    char buffer[8192];
    DWORD got = 0;
    while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) into.append(buffer, got);
}

// This process's environment with the given entries set over it.
std::wstring EnvironmentBlock(const Environment& extra) {
    Environment merged;
    wchar_t* const block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != 0; entry += wcslen(entry) + 1) {
        const std::string text = platform::Utf8(entry);
        const std::size_t equals = text.find('=', 1);  // "=C:=C:\..." entries begin with one
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(block);
    for (const auto& [key, value] : extra) merged[key] = value;
    std::wstring out;
    for (const auto& [key, value] : merged) out += platform::Wide(key + "=" + value) + L'\0';
    return out + L'\0';
}

}  // namespace

ProcessResult RunProcess(const ProcessRun& run) {
    if (run.argv.empty()) throw std::runtime_error("RunProcess: no program");
    std::string commandLine = platform::QuoteWindowsArgument(run.argv[0], true);
    if (!run.rawArguments.empty()) commandLine += " " + run.rawArguments;
    for (std::size_t i = 1; i < run.argv.size(); ++i) commandLine += " " + platform::QuoteWindowsArgument(run.argv[i]);
    Handle inRead, inWrite, outRead, outWrite, errRead, errWrite;
    MakePipe(inRead, inWrite, true);
    MakePipe(outRead, outWrite, false);
    MakePipe(errRead, errWrite, false);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    PROCESS_INFORMATION info{};
    std::wstring line = platform::Wide(commandLine);
    std::wstring environment = EnvironmentBlock(run.environment);
    const std::wstring folder = platform::Wide(run.workingFolder);
    if (CreateProcessW(platform::Wide(run.argv[0]).c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.empty() ? nullptr : folder.c_str(),
                       &startup, &info) == 0) {
        throw std::runtime_error("RunProcess: cannot start " + run.argv[0] + ": " +
                                 platform::OsErrorText(GetLastError()));
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    inRead.Close();
    outWrite.Close();
    errWrite.Close();
    ProcessResult result;
    std::thread outReader(ReadAll, outRead.get(), std::ref(result.out));
    std::thread errReader(ReadAll, errRead.get(), std::ref(result.err));
    DWORD written = 0;
    if (!run.stdinText.empty()) {
        ::WriteFile(inWrite.get(), run.stdinText.data(), static_cast<DWORD>(run.stdinText.size()), &written, nullptr);
    }
    inWrite.Close();
    if (WaitForSingleObject(process.get(), static_cast<DWORD>(run.timeoutSeconds) * 1000) == WAIT_TIMEOUT) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
    }
    outReader.join();
    errReader.join();
    DWORD status = 0;
    GetExitCodeProcess(process.get(), &status);
    result.exitStatus = static_cast<int>(status);
    return result;
}

}  // namespace testsupport
