// Temporary folders and small file helpers for the tests.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/program_folder.h"
#include "tests/support/standin_harness.h"

namespace testsupport {

std::string TalmerinProgram() { return TALMERIN_PROGRAM_PATH; }
std::string QueryToolProgram() { return TALMERIN_ISQLW_PATH; }
std::string StandInProgram() { return TALMERIN_STANDIN_PATH; }

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

TempFolder::TempFolder(const std::string& prefix) : folder_(prefix, ProgramFolder()), path_(folder_.Path()) {}

TempFolder::~TempFolder() { RemoveFolderTree(path_); }

std::vector<std::string> TempFolder::names() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(path_, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Folders a test made read-only must become writable again to be removed;
// a link to a folder is no folder of the test's to change.
void RemoveFolderTree(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto writable = [](const fs::path& path) {
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    };
    if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return;
    writable(folder);
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code gone;  // an entry that went meanwhile ends no walk
        if (it->symlink_status(gone).type() == fs::file_type::directory) writable(it->path());
    }
    fs::remove_all(folder, ec);
}

}  // namespace testsupport
