// Child processes for the end-to-end tests, on Windows.
#include <windows.h>

#include <stdexcept>

#include "platform/os_error_win32.h"
#include "platform/wide_text_win32.h"
#include "platform/windows_command_line.h"
#include "tests/support/standin_harness.h"

namespace testsupport {

namespace {

// RunProcess starts a child with its own command line, environment and three stream files, waits
// for it to end and returns its output and exit code. Input is written to its file before the
// start, and the output files are read after the wait, so nothing has to feed or drain the child
// while it runs. Handle owns the raw handles, which are thus closed both on return and when an
// exception is thrown.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    void Close() {
        // CreateFileW reports failure as INVALID_HANDLE_VALUE, while an unset handle is null;
        // neither may be passed to CloseHandle.
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        // Once null, a second Close, such as the destructor's after an explicit one, does nothing.
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// The child's standard streams are files, not pipes: wine's own helper
// processes, started by the child, inherit them and may outlive it, and a
// pipe would then never end. A file is read from its start once the child
// has gone; it is deleted when the last handle closes.
HANDLE StreamFile() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    // Given 0 as its number, GetTempFileNameW picks an unused name and creates the file, so the
    // three streams never share one; CreateFileW then opens that file again.
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"tlm", 0, name) == 0) {
        throw std::runtime_error("RunProcess: no temporary file");
    }
    // TRUE makes the handle inheritable; the child could not use its standard streams otherwise.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE file =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("RunProcess: no temporary file");
    return file;
}

std::string ReadFromStart(HANDLE file) {
    std::string text;
    char buffer[8192];
    for (;;) {
        // The offset is given with each read because the child's writes moved the file position it
        // shares with this handle. For 10000 bytes the reads start at 0, 8192 and 10000, and the
        // last one finds the end.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(text.size());
        DWORD got = 0;
        if (::ReadFile(file, buffer, sizeof buffer, &got, &at) == 0 || got == 0) return text;
        text.append(buffer, got);
    }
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
    // Each entry ends in a null character and one more closes the block: A=1 and B=2 give
    // "A=1\0B=2\0\0".
    for (const auto& [key, value] : merged) out += platform::Wide(key + "=" + value) + L'\0';
    return out + L'\0';
}

}  // namespace

ProcessResult RunProcess(const ProcessRun& run) {
    if (run.argv.empty()) throw std::runtime_error("RunProcess: no program");
    std::string commandLine = platform::QuoteWindowsArgument(run.argv[0], true);
    // Raw text is added unquoted, ahead of any further argv entries.
    if (!run.rawArguments.empty()) commandLine += " " + run.rawArguments;
    for (std::size_t i = 1; i < run.argv.size(); ++i) commandLine += " " + platform::QuoteWindowsArgument(run.argv[i]);
    Handle in(StreamFile());
    Handle out(StreamFile());
    Handle err(StreamFile());
    DWORD written = 0;
    ::WriteFile(in.get(), run.stdinText.data(), static_cast<DWORD>(run.stdinText.size()), &written, nullptr);
    // The child inherits the file position too; without the rewind it would start at the end and
    // read no input.
    SetFilePointer(in.get(), 0, nullptr, FILE_BEGIN);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it needs a buffer that can be changed,
    // not a constant.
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
    if (WaitForSingleObject(process.get(), static_cast<DWORD>(run.timeoutSeconds) * 1000) == WAIT_TIMEOUT) {
        TerminateProcess(process.get(), 1);
        // TerminateProcess only begins the ending; this wait makes sure that the exit code, here
        // 1, is final before it is read.
        WaitForSingleObject(process.get(), INFINITE);
    }
    ProcessResult result;
    result.out = ReadFromStart(out.get());
    result.err = ReadFromStart(err.get());
    DWORD status = 0;
    GetExitCodeProcess(process.get(), &status);
    result.exitStatus = static_cast<int>(status);
    return result;
}

}  // namespace testsupport
