#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/test_folder_fake.h"

namespace platform {
namespace {

class FilePiecesTest : public ::testing::Test {
protected:
    void Put(const std::string& bytes) const { std::ofstream(NativePath(path_), std::ios::binary) << bytes; }

    // Every piece, read `pieceBytes` at a time.
    std::vector<std::string> Pieces(std::size_t pieceBytes) const {
        std::vector<std::string> pieces;
        std::uint64_t position = 0;
        for (;;) {
            std::string text = "kept";
            SystemFileSystem().ReadPiece(path_, position, pieceBytes, text);
            EXPECT_EQ(text.substr(0, 4), "kept");
            if (text.size() == 4) return pieces;
            pieces.push_back(text.substr(4));
        }
    }

    TestFolder folder_{"talmerin-pieces"};
    std::string path_ = WindowsPath(folder_.Path() + "/output.sql");
};

TEST_F(FilePiecesTest, PiecesEndAfterALineFeed) {
    Put("1> a\r\nbb\r\nc");
    EXPECT_EQ(Pieces(8), (std::vector<std::string>{"1> a\r\n", "bb\r\nc"}));
    EXPECT_EQ(Pieces(100), (std::vector<std::string>{"1> a\r\nbb\r\nc"}));
}

// "caf\xC3\xA9" with the two bytes of the last character across pieces.
TEST_F(FilePiecesTest, APieceWithoutLineFeedKeepsCharactersWhole) {
    Put("caf\xC3\xA9 \xE2\x82\xAC");
    std::string whole;
    for (const std::string& piece : Pieces(4)) whole += piece;
    EXPECT_EQ(whole, SystemFileSystem().Read(path_));
    EXPECT_EQ(Pieces(4).front(), "caf");
}

TEST_F(FilePiecesTest, AFileThatIsNotThereLeavesTheTextAlone) {
    std::uint64_t position = 0;
    std::string text = "kept";
    EXPECT_THROW(SystemFileSystem().ReadPiece(path_, position, 16, text), modTalmerin::Failure);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(position, 0u);
}

}  // namespace
}  // namespace platform
