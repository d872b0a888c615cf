#include "platform/loaded_library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace platform {

namespace {

struct Search {
    const std::string* fileName;
    std::string path;  // of the loaded object, empty until found
};

int Visit(dl_phdr_info* info, std::size_t /*size*/, void* data) {
    auto* search = static_cast<Search*>(data);
    const char* path = info->dlpi_name;
    if (path == nullptr || *path == '\0') return 0;
    const char* slash = std::strrchr(path, '/');
    if (*search->fileName != (slash != nullptr ? slash + 1 : path)) return 0;
    search->path = path;
    return 1;
}

}  // namespace

LoadedLibrary::LoadedLibrary(const std::string& fileName) {
    if (fileName.empty()) return;
    Search search{&fileName, {}};
    dl_iterate_phdr(Visit, &search);
    // Opened by the path it was loaded from, which takes a reference and
    // loads nothing.
    if (!search.path.empty()) handle_ = dlopen(search.path.c_str(), RTLD_NOLOAD | RTLD_LAZY);
}

LoadedLibrary::~LoadedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

LibraryFunction LoadedLibrary::Function(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    // dlsym on the library's own handle: the search starts there, not at the
    // first library of the process that has the name.
    return reinterpret_cast<LibraryFunction>(dlsym(handle_, name));
}

}  // namespace platform
