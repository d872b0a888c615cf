#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Every file the program opens itself goes through here. Paths are Windows
// paths (see paths.h for how they are read on POSIX); texts are UTF-8 in the
// program and 8-bit text in the system's code page on disk, converted here.
// Each call opens, does its one job and closes. Failures throw
// modTalmerin::Failure with a run-time file error number (53 file not found,
// 70 permission denied, 75 path/file access error, 76 path not found,
// 61 disk full, 57 device I/O error) and a description naming the OS error
// and the path.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Creates the file or empties it, then writes the text.
    virtual void Replace(const std::string& path, const std::string& text) = 0;
    // Appends the text, creating the file when missing.
    virtual void Append(const std::string& path, const std::string& text) = 0;
    // The file's length in bytes.
    virtual std::uint64_t Length(const std::string& path) = 0;
    virtual void Remove(const std::string& path) = 0;
    // The whole file, converted from the code page.
    virtual std::string Read(const std::string& path) = 0;
    // The file piece by piece, for files too long to hold at once: appends
    // to `text` the next piece (about `pieceBytes` of the file, converted
    // from the code page, ending at a whole character) from `position` on,
    // and moves `position` (0 at the start of the file; no other meaning) past
    // it. Appends nothing at the end of the file. Each call opens and closes
    // the file, so that after a failure a later call goes on where the last
    // one stopped.
    virtual void ReadPiece(const std::string& path, std::uint64_t& position, std::size_t pieceBytes,
                           std::string& text) = 0;
    // Moves a file onto another path, replacing what is there.
    virtual void Rename(const std::string& from, const std::string& to) = 0;
    virtual bool Exists(const std::string& path) = 0;
};

// The machine's own files, drive letters read as the root "/" on POSIX.
FileSystem& SystemFileSystem();

}  // namespace platform
