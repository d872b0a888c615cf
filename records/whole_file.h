#pragma once

#include <string>

#include "platform/file_system.h"

namespace modTalmerin {

// Gives a record file the text as its whole content, so that it appears
// whole or not at all: written into a file staged beside it and moved onto
// it, so that a failed write (a full disk) leaves what was there as it was,
// and no file of its own. A path no staged file may take (a device, a pipe,
// a link, a file with other names), or whose folder takes no new file, is
// written as it is. Failures go to the caller.
void ReplaceWhole(platform::FileSystem& files, const std::string& path, const std::string& text);

}  // namespace modTalmerin
