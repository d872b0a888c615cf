#pragma once

#include <string>

namespace platform {

// Any function's address, cast to its real type by the caller.
using LibraryFunction = void (*)();

// A library that this process has loaded already, found by its file name
// without folder ("libtdsodbc.so", "sqlsrv32.dll"); never loads one. It stays
// loaded while this object lives, so that its functions may be called.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::string& fileName);
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool Found() const { return handle_ != nullptr; }
    // The library's own function of that name, never one of the same name in
    // another library; nullptr when the library is not loaded or lacks it.
    LibraryFunction Function(const char* name) const;

private:
    void* handle_ = nullptr;
};

}  // namespace platform
