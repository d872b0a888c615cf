#pragma once

// For the tests of this folder: the machine's own files, with every path the
// program uses moved under a fresh temporary folder, so that the records a
// run writes (the output log, the marker beside the program) land there and
// tests may run side by side.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_system_fake.h"
#include "platform/test_folder_fake.h"

namespace modTalmerin {

// The folder comes first, so that it is made before the file system rooted
// in it.
class FileTree : private platform::TestFolder, public platform::RootedFileSystem {
public:
    FileTree() : TestFolder("talmerin-script"), RootedFileSystem(TestFolder::Path(), platform::Rooting::EveryPath) {}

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
};

}  // namespace modTalmerin
