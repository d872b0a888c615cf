#pragma once

#include <string>

namespace platform {

// The native path for a Windows path. On POSIX a leading drive letter and
// colon stand for `root` ("/" for the real machine; tests give a folder) and
// every backslash is a folder separator, as SQL Server on Linux reads paths:
// "c:\Talmerin.log" is "/Talmerin.log". A literal path (below) is its bytes.
// On Windows the path is unchanged.
std::string NativePath(const std::string& windowsPath, const std::string& root = "/");

// A native path that the file system takes exactly as it is, written with
// Windows' own prefix for a literal path, "\\?\". On POSIX the bytes after
// the prefix are the path: NativePath gives them unchanged, and they go
// through no code page either (a name need not be text).
std::string LiteralPath(const std::string& nativePath);
bool IsLiteralPath(const std::string& path);

// The Windows form of a native path: on POSIX every "/" becomes "\".
std::string WindowsPath(const std::string& nativePath);

}  // namespace platform
