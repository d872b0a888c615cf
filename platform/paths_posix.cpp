/*
 * Converts paths between the Windows and POSIX forms by swapping separators, with the root
 * standing in for a leading drive.
 */
#include "platform/paths.h"

namespace platform {

namespace {

std::string WithSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

}  // namespace

std::string NativePath(const std::string& windowsPath, const std::string& root) {
    // Checked first: backslashes after the prefix belong to the name and must survive.
    if (IsLiteralPath(windowsPath)) return LiteralTarget(windowsPath);
    if (!StartsWithDrive(windowsPath)) return WithSlashes(windowsPath);
    // A root of "/" becomes empty here, so "c:\x" gives "/x", not "//x".
    std::string base = root;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // "c:" and "c:name" lie at the root too: the drive has one folder here.
    std::string rest = WithSlashes(windowsPath.substr(2));
    if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
    return base + rest;
}

std::string WindowsPath(const std::string& nativePath) {
    std::string path = nativePath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

}  // namespace platform
