#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace platform {

// Which paths of the program a RootedFileSystem moves into its folder.
enum class Rooting {
    // Only paths on a drive: "c:\x.log" is <root>/x.log; other paths are read
    // as on the machine.
    Drive,
    // Every path: "c:\x.log" and "\x.log" are both <root>/x.log.
    EveryPath,
};

// The machine's own files with the program's paths moved into a folder, so
// that the fixed paths of the program land in a test's temporary folder. A
// path may also be placed elsewhere on its own (the completion marker beside
// a test program).
class RootedFileSystem : public FileSystem {
public:
    explicit RootedFileSystem(std::string root, Rooting rooting = Rooting::Drive)
        : root_(std::move(root)), rooting_(rooting) {}

    // The file `path` of the program lies at `native` instead.
    void Place(const std::string& path, std::string native) { placed_[path] = std::move(native); }

    void Replace(const std::string& path, const std::string& text) override;
    void Append(const std::string& path, const std::string& text) override;
    std::uint64_t Length(const std::string& path) override;
    void Remove(const std::string& path) override;
    std::string Read(const std::string& path) override;
    std::unique_ptr<FileReader> OpenReader(const std::string& path, FifoOpen fifo) override;
    std::unique_ptr<StagedFile> Stage(const std::string& path) override;
    bool Stageable(const std::string& path) override;
    bool Exists(const std::string& path) override;
    void RemoveOwnFile(const std::string& path) override;
    bool SameFile(const std::string& first, const std::string& second) override;

    // Where a path of the program lies on the machine.
    std::string Native(const std::string& path) const;

private:
    std::string root_;
    Rooting rooting_;
    std::map<std::string, std::string> placed_;
};

// The operations a FaultyFileSystem can make fail; OpenReader, ReadPiece and
// CloseReader are the three steps of a reader (ReadPiece stands for a raw
// piece too).
enum class FileOperation { Replace, Append, Length, Remove, Read, OpenReader, ReadPiece, CloseReader, Stage, Exists };
// Names the operation in test output, instead of its bytes.
void PrintTo(FileOperation operation, std::ostream* os);

// Passes every call on to another file system, except those a test has made
// fail: they throw modTalmerin::Failure with the given number before the
// inner file system is touched. For faults no real file shows (a delete that
// fails while writing still works).
class FaultyFileSystem : public FileSystem {
public:
    explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

    // Every later `operation` on `path` fails.
    void Fail(FileOperation operation, const std::string& path, std::int32_t number);

    // From now on the drive is full, as a real one: a write makes or empties
    // its file first, then none of its text goes in (61, disk full); a
    // staged file is made, and its writes fail.
    void FillTheDrive() { full_ = true; }

    // Called before each piece a reader reads, with the number of the read
    // on that reader (0 for its first); a test may throw from here to make
    // just that read fail.
    std::function<void(const std::string& path, std::size_t read)> onReadPiece;

    // Called before each append, and each write of a file staged for the
    // path, with the number of the write to that path (0 for its first); a
    // test may throw from here to make just that write fail.
    std::function<void(const std::string& path, std::size_t append)> onAppend;

    // How often a reader of `path` was asked for, failed opens included.
    std::size_t ReaderOpens(const std::string& path) const;

    void Replace(const std::string& path, const std::string& text) override;
    void Append(const std::string& path, const std::string& text) override;
    std::uint64_t Length(const std::string& path) override;
    void Remove(const std::string& path) override;
    std::string Read(const std::string& path) override;
    std::unique_ptr<FileReader> OpenReader(const std::string& path, FifoOpen fifo) override;
    std::unique_ptr<StagedFile> Stage(const std::string& path) override;
    bool Stageable(const std::string& path) override;
    bool Exists(const std::string& path) override;
    void RemoveOwnFile(const std::string& path) override;  // fails as Remove does
    bool SameFile(const std::string& first, const std::string& second) override;

private:
    class Reader;
    class Staged;

    void Check(FileOperation operation, const std::string& path) const;
    [[noreturn]] static void DiskFull(const std::string& path);
    void CountAppend(const std::string& path);

    FileSystem& inner_;
    std::map<std::pair<FileOperation, std::string>, std::int32_t> failing_;
    std::map<std::string, std::size_t> readerOpens_;
    std::map<std::string, std::size_t> appends_;
    bool full_ = false;
};

}  // namespace platform
