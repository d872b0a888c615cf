// isqlw.exe takes its password off the command line that other processes
// are shown: read here from the child's process block, as a process list
// would, while the tool waits for its script.
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <string>

#include "platform/wide_text_win32.h"
#include "tests/windows/windows_run.h"

namespace windowsrun {
namespace {

using QueryProcess = NTSTATUS(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

template <typename T>
T ReadFrom(HANDLE process, const void* address) {
    T value{};
    SIZE_T got = 0;
    if (ReadProcessMemory(process, address, &value, sizeof value, &got) == 0 || got != sizeof value) {
        throw std::runtime_error("cannot read the other process");
    }
    return value;
}

// The command line in the other process's own block, where the system and
// every process list read it.
std::string CommandLineOf(HANDLE process) {
    const auto query = reinterpret_cast<QueryProcess>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    if (query == nullptr || query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) {
        throw std::runtime_error("cannot query the other process");
    }
    const PEB block = ReadFrom<PEB>(process, basic.PebBaseAddress);
    const RTL_USER_PROCESS_PARAMETERS parameters =
        ReadFrom<RTL_USER_PROCESS_PARAMETERS>(process, block.ProcessParameters);
    std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    SIZE_T got = 0;
    ReadProcessMemory(process, parameters.CommandLine.Buffer, line.data(), parameters.CommandLine.Length, &got);
    return platform::Utf8(line);
}

class IsqlwCommandLine : public WindowsRun {};

TEST_F(IsqlwCommandLine, ThePasswordIsGoneOnceTheArgumentsAreRead) {
    // The script is a pipe, so that the tool waits on its first read, its
    // arguments read, until the test has looked.
    const std::wstring pipeName = L"\\\\.\\pipe\\talmerin-isqlw-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096,
                                         4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const std::string program = Backslashed(testsupport::QueryToolProgram());
    std::wstring line =
        platform::Wide("\"" + program + "\" -d master -U " + server.login() + " -P \"" + server.password() + "\" -i " +
                       platform::Utf8(pipeName) + " -o " + Path("out.txt"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_NE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child), 0);

    bool connected = false;
    while (!connected && WaitForSingleObject(child.hProcess, 10) == WAIT_TIMEOUT) {
        connected = ConnectNamedPipe(pipe, nullptr) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;
    }
    ASSERT_TRUE(connected) << "the tool ended before it read its script";
    const std::string seen = CommandLineOf(child.hProcess);

    DWORD wait = PIPE_WAIT;
    SetNamedPipeHandleState(pipe, &wait, nullptr, nullptr);
    const std::string script = "select 1 as one\r\ngo\r\n";
    DWORD written = 0;
    WriteFile(pipe, script.data(), static_cast<DWORD>(script.size()), &written, nullptr);
    FlushFileBuffers(pipe);
    CloseHandle(pipe);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);

    EXPECT_NE(seen.find(program), std::string::npos) << seen;
    EXPECT_NE(seen.find("-U " + server.login()), std::string::npos) << seen;
    EXPECT_EQ(seen.find(server.password()), std::string::npos) << seen;
    EXPECT_EQ(status, 0U);
    EXPECT_NE(testsupport::ReadFile(folder.file("out.txt")).find("one"), std::string::npos);
}

}  // namespace
}  // namespace windowsrun
