#include "isqlw/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/test_folder_fake.h"

namespace isqlw {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The files in the folder other than `known`.
std::vector<std::string> Others(const std::string& folder, const std::string& known) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != known) names.push_back(entry.path().string());
    }
    return names;
}

// Whoever swaps the file being written for a link, in a folder others may
// write, gets nothing through it: every write goes through the one handle
// the file was made with, and the link does not become the output.
TEST(OutputFileTest, ALinkSwappedInForTheFileBeingWrittenGetsNothing) {
    platform::TestFolder folder("talmerin-output");
    const std::string victim = folder.Path() + "/victim";
    std::ofstream(victim) << "kept";
    const std::string output = folder.Path() + "/OutputFile.sql";

    OutputFile file(platform::WindowsPath(output));
    file.Write("1> first\r\n");
    const std::vector<std::string> staged = Others(folder.Path(), "victim");
    ASSERT_EQ(staged.size(), 1u);
    fs::remove(staged[0]);
    fs::create_symlink(victim, staged[0]);
    file.Write("1> second\r\n");
    EXPECT_FALSE(file.Complete());

    EXPECT_EQ(Bytes(victim), "kept");
    EXPECT_FALSE(fs::exists(fs::symlink_status(output)));
    EXPECT_NE(file.Problem().find("another file has been put in its place"), std::string::npos) << file.Problem();
}

TEST(OutputFileTest, AnOutputNeverCompletedLeavesNoFile) {
    platform::TestFolder folder("talmerin-output");
    {
        OutputFile file(platform::WindowsPath(folder.Path() + "/OutputFile.sql"));
        file.Write("1> ");
    }
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

}  // namespace
}  // namespace isqlw
