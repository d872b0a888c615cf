#pragma once

// For the end-to-end tests under wine: a program started with a command
// line given whole in UTF-16 (which may hold what UTF-8 cannot, a lone
// surrogate, and need not put a blank after the program's name), and the
// command line that other processes see of it.

#include <windows.h>
#include <winternl.h>

#include <stdexcept>
#include <string>

#include "platform/wide_text_win32.h"

namespace windowsrun {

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
// every process list read it; UTF-16 as it is there.
inline std::wstring CommandLineOf(HANDLE process) {
    using QueryProcess = NTSTATUS(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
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
    return line;
}

// A started program, ended when the test is done with it.
class OtherProcess {
public:
    OtherProcess(const std::string& program, std::wstring commandLine) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (CreateProcessW(platform::Wide(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &info_) == 0) {
            throw std::runtime_error("cannot start " + program);
        }
    }
    ~OtherProcess() {
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 1);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    HANDLE handle() const { return info_.hProcess; }
    bool Ended(DWORD milliseconds) const { return WaitForSingleObject(info_.hProcess, milliseconds) == WAIT_OBJECT_0; }

private:
    PROCESS_INFORMATION info_{};
};

}  // namespace windowsrun
