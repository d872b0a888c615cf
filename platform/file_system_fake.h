#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace platform {

// The machine's own files with the drive moved into a folder: "c:\x.log" is
// <root>/x.log, so that the fixed paths of the program land in a test's
// temporary folder. Other paths are read as on the machine, unless placed
// elsewhere one by one (the completion marker beside a test program).
class RootedFileSystem : public FileSystem {
public:
    explicit RootedFileSystem(std::string root) : root_(std::move(root)) {}

    // The file `path` of the program lies at `native` instead.
    void Place(const std::string& path, std::string native) { placed_[path] = std::move(native); }

    void Replace(const std::string& path, const std::string& text) override;
    void Append(const std::string& path, const std::string& text) override;
    std::uint64_t Length(const std::string& path) override;
    void Remove(const std::string& path) override;
    std::string Read(const std::string& path) override;
    void ReadPiece(const std::string& path, std::uint64_t& position, std::size_t pieceBytes,
                   std::string& text) override;
    void Rename(const std::string& from, const std::string& to) override;
    bool Exists(const std::string& path) override;

    // Where a path of the program lies on the machine.
    std::string Native(const std::string& path) const;

private:
    std::string root_;
    std::map<std::string, std::string> placed_;
};

enum class FileOperation { Replace, Append, Length, Remove, Read, Rename, Exists };

// Passes every call on to another file system, except those a test has made
// fail: they throw modTalmerin::Failure with the given number before the
// inner file system is touched. For faults no real file shows (a delete that
// fails while writing still works).
class FaultyFileSystem : public FileSystem {
public:
    explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

    // Every later `operation` on `path` (for Rename: its source) fails.
    void Fail(FileOperation operation, const std::string& path, std::int32_t number);

    void Replace(const std::string& path, const std::string& text) override;
    void Append(const std::string& path, const std::string& text) override;
    std::uint64_t Length(const std::string& path) override;
    void Remove(const std::string& path) override;
    std::string Read(const std::string& path) override;
    void ReadPiece(const std::string& path, std::uint64_t& position, std::size_t pieceBytes,
                   std::string& text) override;
    void Rename(const std::string& from, const std::string& to) override;
    bool Exists(const std::string& path) override;

private:
    void Check(FileOperation operation, const std::string& path) const;

    FileSystem& inner_;
    std::map<std::pair<FileOperation, std::string>, std::int32_t> failing_;
};

}  // namespace platform
