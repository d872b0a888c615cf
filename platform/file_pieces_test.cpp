#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/test_folder_fake.h"

namespace platform {
namespace {

class FilePiecesTest : public ::testing::Test {
protected:
    void Put(const std::string& path, const std::string& bytes) const {
        std::ofstream(NativePath(path), std::ios::binary) << bytes;
    }
    void Put(const std::string& bytes) const { Put(path_, bytes); }

    // The pieces left in the reader, read `pieceBytes` at a time; each is
    // appended after what the text held.
    static std::vector<std::string> Pieces(FileReader& reader, std::size_t pieceBytes) {
        std::vector<std::string> pieces;
        for (;;) {
            std::string text = "kept";
            reader.ReadPiece(pieceBytes, text);
            EXPECT_EQ(text.substr(0, 4), "kept");
            if (text.size() == 4) return pieces;
            pieces.push_back(text.substr(4));
        }
    }
    std::vector<std::string> Pieces(std::size_t pieceBytes) const {
        const std::unique_ptr<FileReader> reader = SystemFileSystem().OpenReader(path_, FifoOpen::AtOnce);
        std::vector<std::string> pieces = Pieces(*reader, pieceBytes);
        reader->Close();
        return pieces;
    }

    TestFolder folder_{"talmerin-pieces"};
    std::string path_ = WindowsPath(folder_.Path() + "/output.sql");
};

TEST_F(FilePiecesTest, PiecesEndAfterALineFeed) {
    Put("1> a\r\nbb\r\nc");
    EXPECT_EQ(Pieces(8), (std::vector<std::string>{"1> a\r\n", "bb\r\nc"}));
    EXPECT_EQ(Pieces(100), (std::vector<std::string>{"1> a\r\nbb\r\nc"}));
    EXPECT_EQ(Pieces(3), (std::vector<std::string>{"1> ", "a\r\n", "bb\r", "\nc"}));
}

// "caf\xC3\xA9" with the two bytes of the last character across pieces.
TEST_F(FilePiecesTest, APieceWithoutLineFeedKeepsCharactersWhole) {
    Put("caf\xC3\xA9 \xE2\x82\xAC");
    std::string whole;
    for (const std::string& piece : Pieces(4)) whole += piece;
    EXPECT_EQ(whole, SystemFileSystem().Read(path_));
    EXPECT_EQ(Pieces(4).front(), "caf");
}

// Raw pieces are cut as the converted ones and hold the file's own bytes,
// whatever the code page makes of them.
TEST_F(FilePiecesTest, RawPiecesAreTheFilesBytesCutTheSameWay) {
    const std::string bytes = "caf\xC3\xA9 \xE2\x82\xAC\r\n\xE9t\xE9\r\nend";
    Put(bytes);
    const std::unique_ptr<FileReader> reader = SystemFileSystem().OpenReader(path_, FifoOpen::AtOnce);
    std::vector<std::string> pieces;
    char room[4];
    for (std::size_t n; (n = reader->ReadRawPiece(room, sizeof room)) > 0;) pieces.emplace_back(room, n);
    reader->Close();
    EXPECT_EQ(pieces,
              (std::vector<std::string>{"caf", "\xC3\xA9 ", "\xE2\x82\xAC\r", "\n", "\xE9t\xE9\r", "\n", "end"}));
}

TEST_F(FilePiecesTest, AnEmptyFileHasNoPiece) {
    Put("");
    EXPECT_TRUE(Pieces(16).empty());
}

TEST_F(FilePiecesTest, AFileThatIsNotThereFailsAtTheOpen) {
    try {
        SystemFileSystem().OpenReader(path_, FifoOpen::AtOnce);
        FAIL() << "opened a missing file";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Number, kFileNotFound);
    }
}

// A folder opens like a file but cannot be read.
TEST_F(FilePiecesTest, AFolderInThePlaceOfTheFileFailsAtTheReadAndLeavesTheTextAlone) {
    std::filesystem::create_directory(NativePath(path_));
    const std::unique_ptr<FileReader> reader = SystemFileSystem().OpenReader(path_, FifoOpen::AtOnce);
    std::string text = "kept";
    try {
        reader->ReadPiece(16, text);
        FAIL() << "read a folder";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Number, kPathFileAccessError);
    }
    EXPECT_EQ(text, "kept");
    reader->Close();
}

// The reader holds the file it opened: a file put in its place meanwhile is
// not read.
TEST_F(FilePiecesTest, ReadsTheFileItOpenedToItsEnd) {
    Put("first\r\nsecond\r\n");
    const std::unique_ptr<FileReader> reader = SystemFileSystem().OpenReader(path_, FifoOpen::AtOnce);
    std::string text;
    reader->ReadPiece(8, text);
    const std::string other = WindowsPath(folder_.Path() + "/other.sql");
    Put(other, "replaced\r\nwith more lines than before\r\n");
    std::error_code refused;
    std::filesystem::rename(NativePath(other), NativePath(path_), refused);
    if (refused) {
        reader->Close();
        GTEST_SKIP() << "this system keeps the name of an open file: nothing takes its place";
    }

    for (const std::string& piece : Pieces(*reader, 8)) text += piece;
    reader->Close();

    EXPECT_EQ(text, "first\r\nsecond\r\n");
}

}  // namespace
}  // namespace platform
