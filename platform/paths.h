#pragma once

#include <string>

namespace platform {

// The native path for a Windows path. A leading drive letter and colon stand
// for `root` when one is given (tests give a folder). On POSIX every
// backslash is also a folder separator and the drive is the root "/" when no
// other is given, as SQL Server on Linux reads paths: "c:\Talmerin.log" is
// "/Talmerin.log"; a literal path (below) is its bytes. On Windows a path
// without a given root is unchanged.
std::string NativePath(const std::string& windowsPath, const std::string& root = "");

// A native path that the file system takes exactly as it is, written with
// Windows' own prefix for a literal path, "\\?\". On POSIX the bytes after
// the prefix are the path: NativePath gives them unchanged, and they go
// through no code page either (a name need not be text). On Windows the
// system reads the prefix itself.
std::string LiteralPath(const std::string& nativePath);
bool IsLiteralPath(const std::string& path);

// The Windows form of a native path: on POSIX every "/" becomes "\"; on
// Windows the path is unchanged.
std::string WindowsPath(const std::string& nativePath);

}  // namespace platform
