// Temporary folders and small file helpers for the tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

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

TempFolder::TempFolder(const std::string& prefix) : folder_(prefix), path_(folder_.Path()) {}

// Folders a test made read-only must become writable again to be removed.
TempFolder::~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
}

}  // namespace testsupport
