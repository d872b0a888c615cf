/*
 * Adds, detects and strips the prefix of literal paths, and recognises a leading drive letter.
 */
#include "platform/paths.h"

#include <cctype>
#include <cstddef>

namespace platform {

namespace {

constexpr const char* kLiteralPrefix = "\\\\?\\";
constexpr std::size_t kLiteralPrefixLength = 4;

}  // namespace

std::string LiteralPath(const std::string& nativePath) { return kLiteralPrefix + nativePath; }

bool IsLiteralPath(const std::string& path) { return path.compare(0, kLiteralPrefixLength, kLiteralPrefix) == 0; }

// Call only after IsLiteralPath has said yes: on a path shorter than four characters substr
// throws.
std::string LiteralTarget(const std::string& literalPath) { return literalPath.substr(kLiteralPrefixLength); }

bool StartsWithDrive(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':';
}

}  // namespace platform
