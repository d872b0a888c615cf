#pragma once

// For the tests of this folder: the machine's own files, with every path the
// program uses moved under a fresh temporary folder, so that the records a
// run writes (the output log, the marker beside the program) land there and
// tests may run side by side.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/file_system.h"
#include "platform/paths.h"

namespace modTalmerin {

class FileTree : public platform::FileSystem {
public:
    FileTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "talmerin-script-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        root_ = pattern;
    }
    ~FileTree() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    FileTree(const FileTree&) = delete;
    FileTree& operator=(const FileTree&) = delete;

    // Where a Windows path of the program lies in the tree.
    std::string Native(const std::string& windowsPath) const { return root_ + platform::NativePath(windowsPath); }

    void MakeFolder(const std::string& windowsPath) const { std::filesystem::create_directories(Native(windowsPath)); }
    void MakeFolderOf(const std::string& windowsPath) const {
        std::filesystem::create_directories(std::filesystem::path(Native(windowsPath)).parent_path());
    }
    void Put(const std::string& windowsPath, const std::string& bytes) const {
        MakeFolderOf(windowsPath);
        std::ofstream(Native(windowsPath), std::ios::binary) << bytes;
    }
    bool Has(const std::string& windowsPath) const { return std::filesystem::exists(Native(windowsPath)); }
    // The file's bytes, or "(none)" when there is no file.
    std::string Content(const std::string& windowsPath) const {
        std::ifstream in(Native(windowsPath), std::ios::binary);
        if (!in) return "(none)";
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A folder with a file in it where a file should be: no one, root
    // included, can write, append to or remove it as a file.
    void Block(const std::string& windowsPath) const {
        MakeFolder(windowsPath);
        std::ofstream(Native(windowsPath) + "/in-the-way") << "x";
    }
    void Unblock(const std::string& windowsPath) const { std::filesystem::remove_all(Native(windowsPath)); }

    // Called before each piece of a file is read, with where the piece
    // begins; a test may throw from here to make that read fail.
    std::function<void(std::uint64_t position)> onReadPiece;

    void Replace(const std::string& path, const std::string& text) override { System().Replace(Native(path), text); }
    void Append(const std::string& path, const std::string& text) override { System().Append(Native(path), text); }
    std::uint64_t Length(const std::string& path) override { return System().Length(Native(path)); }
    void Remove(const std::string& path) override { System().Remove(Native(path)); }
    std::string Read(const std::string& path) override { return System().Read(Native(path)); }
    void ReadPiece(const std::string& path, std::uint64_t& position, std::size_t pieceBytes, std::string& text) override {
        if (onReadPiece) onReadPiece(position);
        System().ReadPiece(Native(path), position, pieceBytes, text);
    }
    void Rename(const std::string& from, const std::string& to) override { System().Rename(Native(from), Native(to)); }
    bool Exists(const std::string& path) override { return System().Exists(Native(path)); }

private:
    static platform::FileSystem& System() { return platform::SystemFileSystem(); }
    std::string root_;
};

}  // namespace modTalmerin
