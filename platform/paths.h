#pragma once

#include <string>

namespace platform {

// The native path for a Windows path. On POSIX a leading drive letter and
// colon stand for `root` ("/" for the real machine; tests give a folder) and
// every backslash is a folder separator, as SQL Server on Linux reads paths:
// "c:\Talmerin.log" is "/Talmerin.log". On Windows the path is unchanged.
std::string NativePath(const std::string& windowsPath, const std::string& root = "/");

// The Windows form of a native path: on POSIX every "/" becomes "\".
std::string WindowsPath(const std::string& nativePath);

}  // namespace platform
