#include "platform/program_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "platform/test_folder_fake.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class ProgramSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"own", "first", "second", "empty"}) fs::create_directory(root_ / folder);
    }

    std::string Folder(const char* name) const { return (root_ / name).string(); }
    std::string Put(const char* folder, const char* name, fs::perms permissions) const {
        const fs::path file = root_ / folder / name;
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, permissions);
        return file.string();
    }

    TestFolder folder_{"talmerin-search"};
    fs::path root_ = folder_.Path();
};

constexpr fs::perms kRunnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kNotRunnable = fs::perms::owner_read | fs::perms::owner_write;

TEST_F(ProgramSearchTest, TheProgramsOwnFolderComesBeforeThePath) {
    const std::string own = Put("own", "isqlw", kRunnable);
    Put("first", "isqlw", kRunnable);
    const ProgramSearch found = FindProgram("isqlw", Folder("own"), Folder("first"));
    EXPECT_EQ(found.path, own);
    EXPECT_EQ(found.error, 0);
}

// The program's own folder as the system names it, whatever its bytes.
TEST_F(ProgramSearchTest, TheOwnFolderIsTakenAsItsBytes) {
    fs::create_directory(root_ / "a\\b\xE9");
    const std::string own = Put("a\\b\xE9", "isqlw", kRunnable);
    EXPECT_EQ(FindProgram("isqlw", Folder("a\\b\xE9"), Folder("first")).path, own);
}

TEST_F(ProgramSearchTest, PathFoldersAreSearchedInOrder) {
    Put("first", "isqlw", kNotRunnable);
    const std::string second = Put("second", "isqlw", kRunnable);
    const ProgramSearch found =
        FindProgram("isqlw", Folder("own"), Folder("empty") + ":" + Folder("first") + ":" + Folder("second"));
    EXPECT_EQ(found.path, second);
}

TEST_F(ProgramSearchTest, NothingRunnableIsNotFoundOrDenied) {
    EXPECT_EQ(FindProgram("isqlw", Folder("own"), Folder("first")).error, ENOENT);
    Put("first", "isqlw", kNotRunnable);
    fs::create_directory(root_ / "second" / "isqlw");
    const ProgramSearch denied = FindProgram("isqlw", Folder("own"), Folder("first") + ":" + Folder("second"));
    EXPECT_EQ(denied.error, EACCES);
    EXPECT_EQ(denied.path, "");
    EXPECT_EQ(FindProgram("", Folder("own"), Folder("first")).error, ENOENT);
}

TEST_F(ProgramSearchTest, ANameWithAFolderIsAWindowsPathNotSearched) {
    const std::string own = Put("own", "tool", kRunnable);
    Put("first", "tool", kRunnable);
    const ProgramSearch found = FindProgram(WindowsPath(own), Folder("first"), Folder("first"));
    EXPECT_EQ(found.path, own);
    EXPECT_EQ(FindProgram(WindowsPath(Folder("second") + "/tool"), Folder("first"), Folder("first")).error, ENOENT);
}

}  // namespace
}  // namespace platform
