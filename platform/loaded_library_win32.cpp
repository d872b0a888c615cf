/*
 * Looks up a module the process has loaded and holds one reference to it in handle_, which the
 * function lookup uses and the destructor gives back.
 */
#include "platform/loaded_library.h"

#include <windows.h>

#include "platform/wide_text_win32.h"

namespace platform {

LoadedLibrary::LoadedLibrary(const std::string& fileName) {
    if (fileName.empty()) return;
    // Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT: the module keeps a
    // reference until this object goes.
    HMODULE module = nullptr;
    // A failed lookup leaves handle_ null, the state the other methods test for.
    if (GetModuleHandleExW(0, Wide(fileName).c_str(), &module)) handle_ = module;
}

LoadedLibrary::~LoadedLibrary() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

LibraryFunction LoadedLibrary::Function(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<LibraryFunction>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace platform
