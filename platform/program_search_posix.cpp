#include "platform/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

// The folders are taken as the system gives them, in its own bytes.
std::vector<std::string> SearchFolders(const std::string& ownFolder, const std::string& searchPath) {
    std::vector<std::string> folders{ownFolder};
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = searchPath.find(':', begin);
        const std::string folder = searchPath.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        folders.push_back(folder.empty() ? "." : folder);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return folders;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

ProgramSearch FindProgram(const std::string& file, const std::string& ownFolder, const std::string& searchPath) {
    if (file.empty()) return {{}, ENOENT};
    std::vector<std::string> candidates;
    if (file.find_first_of("\\/") != std::string::npos) {
        candidates.push_back(ToCodePage(NativePath(file)));
    } else {
        const std::string name = ToCodePage(file);
        for (const std::string& folder : SearchFolders(ownFolder, searchPath)) {
            candidates.push_back(Join(folder, name));
        }
    }
    int error = ENOENT;
    for (const std::string& native : candidates) {
        struct stat info {};
        if (stat(native.c_str(), &info) != 0) {
            if (errno == EACCES) error = EACCES;
            continue;
        }
        if (!S_ISREG(info.st_mode) || access(native.c_str(), X_OK) != 0) {
            error = EACCES;  // there, but not a program this process may run
            continue;
        }
        return {native, 0};
    }
    return {{}, error};
}

}  // namespace platform
