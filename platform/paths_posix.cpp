#include "platform/paths.h"

#include <cctype>

namespace platform {

namespace {

bool StartsWithDrive(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':';
}

std::string WithSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

constexpr const char* kLiteralPrefix = "\\\\?\\";
constexpr std::size_t kLiteralPrefixLength = 4;

}  // namespace

std::string LiteralPath(const std::string& nativePath) { return kLiteralPrefix + nativePath; }

bool IsLiteralPath(const std::string& path) { return path.compare(0, kLiteralPrefixLength, kLiteralPrefix) == 0; }

std::string NativePath(const std::string& windowsPath, const std::string& root) {
    if (IsLiteralPath(windowsPath)) return windowsPath.substr(kLiteralPrefixLength);
    if (!StartsWithDrive(windowsPath)) return WithSlashes(windowsPath);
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
