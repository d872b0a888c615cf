#pragma once

#include <string>

namespace platform {

// The path with the extension of its file name (from the name's last ".")
// replaced by `extension`, or given it when the name has none. The name is
// what follows the last `separator` ('\\' for Windows paths, '/' for POSIX
// ones); every other character, a backslash in a POSIX name included, is
// kept as it is.
std::string WithExtension(const std::string& path, char separator, const std::string& extension);

// A name for a file that stands in for `path` until it is complete: the path,
// eight random hexadecimal digits and ".tmp" ("out.sql.3f09a1c2.tmp").
std::string StagingName(const std::string& path);

}  // namespace platform
