#include "platform/paths.h"

namespace platform {

std::string NativePath(const std::string& windowsPath, const std::string& root) {
    if (root.empty() || !StartsWithDrive(windowsPath)) return windowsPath;
    std::string base = root;
    while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    std::string rest = windowsPath.substr(2);
    if (rest.empty() || (rest.front() != '\\' && rest.front() != '/')) rest.insert(rest.begin(), '\\');
    return base + rest;
}

std::string WindowsPath(const std::string& nativePath) { return nativePath; }

}  // namespace platform
