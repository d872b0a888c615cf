#include "platform/run_lock.h"

#include <windows.h>

#include <cstdio>
#include <exception>

#include "platform/os_error_win32.h"
#include "platform/program_win32.h"

namespace platform {

namespace {

// The mutex's name from the program file's identity: its volume's serial
// number and its file number, the same by every path to the file. In the
// global namespace, so that runs in other sessions (a service's) meet it.
bool MutexName(std::wstring& name, std::string& why) {
    std::wstring path;
    try {
        path = ProgramFile();
    } catch (const std::exception& failure) {
        why = failure.what();
        return false;
    }
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = "Cannot open the program file: " + OsErrorText(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!known) {
        why = "Cannot read the program file's identity: " + OsErrorText(error);
        return false;
    }
    wchar_t text[64];
    std::swprintf(text, sizeof text / sizeof text[0], L"Global\\Talmerin-run-%08lx-%08lx%08lx",
                  static_cast<unsigned long>(information.dwVolumeSerialNumber),
                  static_cast<unsigned long>(information.nFileIndexHigh),
                  static_cast<unsigned long>(information.nFileIndexLow));
    name = text;
    return true;
}

}  // namespace

RunLock TakeRunLock(std::string& why) {
    // Held for the rest of the process; the system releases it at the end
    // (a run that ended without releasing it leaves it abandoned, and the
    // next run takes it).
    static HANDLE held = nullptr;
    if (held != nullptr) return RunLock::Taken;
    std::wstring name;
    if (!MutexName(name, why)) return RunLock::CannotBeTaken;
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
        const DWORD error = GetLastError();
        // Made by another user's run, which is still in progress.
        if (error == ERROR_ACCESS_DENIED) return RunLock::HeldByAnotherRun;
        why = "Cannot make the run lock: " + OsErrorText(error);
        return RunLock::CannotBeTaken;
    }
    switch (WaitForSingleObject(mutex, 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED: held = mutex; return RunLock::Taken;
        case WAIT_TIMEOUT: CloseHandle(mutex); return RunLock::HeldByAnotherRun;
        default: {
            const DWORD error = GetLastError();
            CloseHandle(mutex);
            why = "Cannot take the run lock: " + OsErrorText(error);
            return RunLock::CannotBeTaken;
        }
    }
}

}  // namespace platform
