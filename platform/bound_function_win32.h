#pragma once

#include <windows.h>

#include <string>

#include "common/failure.h"
#include "platform/os_error_win32.h"

namespace platform {

// The run-time's number for a function the system does not have.
inline constexpr std::int32_t kFunctionNotFound = 453;

// A function of a system library, looked up by name on its first use; a
// library or function that cannot be found fails that use, and the next use
// looks again.
template <typename Function>
class BoundFunction {
public:
    BoundFunction(const wchar_t* library, const char* name) : library_(library), name_(name) {}

    Function Get() {
        if (function_ != nullptr) return function_;
        HMODULE module = LoadLibraryW(library_);
        if (module == nullptr) Fail(GetLastError());
        const FARPROC found = GetProcAddress(module, name_);
        if (found == nullptr) Fail(GetLastError());
        // GetProcAddress hands every function out as a FARPROC; the name says
        // which signature it has.
        function_ = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
        return function_;
    }

private:
    [[noreturn]] void Fail(DWORD error) const {
        std::string library;
        for (const wchar_t* c = library_; *c != 0; ++c) library += static_cast<char>(*c);
        throw modTalmerin::Failure(kFunctionNotFound,
                                   "Cannot find " + std::string(name_) + " in " + library + ": " + OsErrorText(error));
    }

    const wchar_t* library_;
    const char* name_;
    Function function_ = nullptr;
};

}  // namespace platform
