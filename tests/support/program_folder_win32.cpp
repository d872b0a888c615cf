// The folder of a test program's temporary folders, on Windows.
#include <filesystem>

#include "tests/support/program_folder.h"

namespace testsupport {

const std::string& ProgramFolder() {
    static const std::string folder = std::filesystem::temp_directory_path().string();
    return folder;
}

}  // namespace testsupport
