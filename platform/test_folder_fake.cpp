/*
 * Creates a randomly named folder in the constructor and deletes it with its contents in the
 * destructor.
 */
#include "platform/test_folder_fake.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace platform {

// A random name, made only if nobody has taken it, as mkdtemp does on every
// system.
TestFolder::TestFolder(const std::string& prefix, const std::string& parent) {
    // Shared by all objects and seeded once per process, so successive folders draw different
    // numbers from one sequence.
    static std::mt19937_64 names{std::random_device{}()};
    const std::filesystem::path base =
        parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / (prefix + "-" + std::to_string(names() % 1000000000));
        std::error_code error;
        // True only for the call that made the folder; a taken name or an error leads to another
        // draw.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TestFolder::~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace platform
