/*
 * Puts a given root in place of a leading drive and otherwise leaves paths as they are; a literal
 * path starts with a backslash, so it passes unchanged.
 */
#include "platform/paths.h"

#include <cctype>

namespace platform {

namespace {

constexpr const char* kLiteralPrefix = "\\\\?\\";
constexpr std::size_t kLiteralPrefixLength = 4;

}  // namespace

std::string LiteralPath(const std::string& nativePath) { return kLiteralPrefix + nativePath; }

bool IsLiteralPath(const std::string& path) { return path.compare(0, kLiteralPrefixLength, kLiteralPrefix) == 0; }

std::string NativePath(const std::string& windowsPath, const std::string& root) {
    const bool drive = windowsPath.size() >= 2 && std::isalpha(static_cast<unsigned char>(windowsPath[0])) != 0 &&
                       windowsPath[1] == ':';
    // Without the check for an empty root, "c:\a" would lose its drive and become "\a".
    if (root.empty() || !drive) return windowsPath;
    std::string base = root;
    while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    std::string rest = windowsPath.substr(2);
    // "c:a.log" under "D:\t" becomes "D:\t\a.log".
    if (rest.empty() || (rest.front() != '\\' && rest.front() != '/')) rest.insert(rest.begin(), '\\');
    return base + rest;
}

std::string WindowsPath(const std::string& nativePath) { return nativePath; }

}  // namespace platform
