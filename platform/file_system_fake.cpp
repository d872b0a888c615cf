#include "platform/file_system_fake.h"

#include <iterator>
#include <ostream>
#include <utility>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/paths.h"

namespace platform {

std::string RootedFileSystem::Native(const std::string& path) const {
    const auto placed = placed_.find(path);
    if (placed != placed_.end()) return placed->second;
    // A path without a drive is moved as if it were on drive c:.
    if (rooting_ == Rooting::EveryPath && !StartsWithDrive(path)) return NativePath("c:" + path, root_);
    return NativePath(path, root_);
}

void RootedFileSystem::Replace(const std::string& path, const std::string& text) {
    SystemFileSystem().Replace(Native(path), text);
}
void RootedFileSystem::Append(const std::string& path, const std::string& text) {
    SystemFileSystem().Append(Native(path), text);
}
std::uint64_t RootedFileSystem::Length(const std::string& path) { return SystemFileSystem().Length(Native(path)); }
void RootedFileSystem::Remove(const std::string& path) { SystemFileSystem().Remove(Native(path)); }
std::string RootedFileSystem::Read(const std::string& path) { return SystemFileSystem().Read(Native(path)); }

std::unique_ptr<FileReader> RootedFileSystem::OpenReader(const std::string& path, FifoOpen fifo) {
    return SystemFileSystem().OpenReader(Native(path), fifo);
}
std::unique_ptr<StagedFile> RootedFileSystem::Stage(const std::string& path) {
    return SystemFileSystem().Stage(Native(path));
}
bool RootedFileSystem::Stageable(const std::string& path) { return SystemFileSystem().Stageable(Native(path)); }
bool RootedFileSystem::Exists(const std::string& path) { return SystemFileSystem().Exists(Native(path)); }
void RootedFileSystem::RemoveOwnFile(const std::string& path) { SystemFileSystem().RemoveOwnFile(Native(path)); }
bool RootedFileSystem::SameFile(const std::string& first, const std::string& second) {
    return SystemFileSystem().SameFile(Native(first), Native(second));
}

void FaultyFileSystem::Fail(FileOperation operation, const std::string& path, std::int32_t number) {
    failing_[{operation, path}] = number;
}

void FaultyFileSystem::Check(FileOperation operation, const std::string& path) const {
    const auto failing = failing_.find({operation, path});
    if (failing != failing_.end()) {
        throw modTalmerin::Failure(failing->second, "Injected failure on '" + path + "'");
    }
}

void FaultyFileSystem::DiskFull(const std::string& path) {
    throw modTalmerin::Failure(kDiskFull, "Cannot write '" + path + "': Disk full.");
}

void FaultyFileSystem::Replace(const std::string& path, const std::string& text) {
    Check(FileOperation::Replace, path);
    if (full_) {
        inner_.Replace(path, "");
        DiskFull(path);
    }
    inner_.Replace(path, text);
}
void FaultyFileSystem::Append(const std::string& path, const std::string& text) {
    Check(FileOperation::Append, path);
    CountAppend(path);
    if (full_) {
        inner_.Append(path, "");
        DiskFull(path);
    }
    inner_.Append(path, text);
}
void FaultyFileSystem::CountAppend(const std::string& path) {
    const std::size_t append = appends_[path]++;
    if (onAppend) onAppend(path, append);
}
std::uint64_t FaultyFileSystem::Length(const std::string& path) {
    Check(FileOperation::Length, path);
    return inner_.Length(path);
}
void FaultyFileSystem::Remove(const std::string& path) {
    Check(FileOperation::Remove, path);
    inner_.Remove(path);
}
std::string FaultyFileSystem::Read(const std::string& path) {
    Check(FileOperation::Read, path);
    return inner_.Read(path);
}

// The inner file system's reader, with the faults of its file system.
class FaultyFileSystem::Reader : public FileReader {
public:
    Reader(FaultyFileSystem& files, std::string path, std::unique_ptr<FileReader> inner)
        : files_(files), path_(std::move(path)), inner_(std::move(inner)) {}

    void ReadPiece(std::size_t pieceBytes, std::string& text) override {
        files_.Check(FileOperation::ReadPiece, path_);
        if (files_.onReadPiece) files_.onReadPiece(path_, reads_);
        ++reads_;
        inner_->ReadPiece(pieceBytes, text);
    }

    std::size_t ReadRawPiece(char* bytes, std::size_t room) override {
        files_.Check(FileOperation::ReadPiece, path_);
        if (files_.onReadPiece) files_.onReadPiece(path_, reads_);
        ++reads_;
        return inner_->ReadRawPiece(bytes, room);
    }

    void Close() override {
        files_.Check(FileOperation::CloseReader, path_);
        inner_->Close();
    }

private:
    FaultyFileSystem& files_;
    std::string path_;
    std::unique_ptr<FileReader> inner_;
    std::size_t reads_ = 0;
};

std::unique_ptr<FileReader> FaultyFileSystem::OpenReader(const std::string& path, FifoOpen fifo) {
    ++readerOpens_[path];
    Check(FileOperation::OpenReader, path);
    return std::make_unique<Reader>(*this, path, inner_.OpenReader(path, fifo));
}

std::size_t FaultyFileSystem::ReaderOpens(const std::string& path) const {
    const auto opens = readerOpens_.find(path);
    return opens == readerOpens_.end() ? 0 : opens->second;
}
// The inner file system's staged file, whose writes count as appends to the
// path it stands for.
class FaultyFileSystem::Staged : public StagedFile {
public:
    Staged(FaultyFileSystem& files, std::string path, std::unique_ptr<StagedFile> inner)
        : files_(files), path_(std::move(path)), inner_(std::move(inner)) {}

    void Write(const std::string& text) override {
        files_.CountAppend(path_);
        if (files_.full_) DiskFull(path_);
        inner_->Write(text);
    }
    void Complete() override { inner_->Complete(); }

private:
    FaultyFileSystem& files_;
    std::string path_;
    std::unique_ptr<StagedFile> inner_;
};

std::unique_ptr<StagedFile> FaultyFileSystem::Stage(const std::string& path) {
    Check(FileOperation::Stage, path);
    return std::make_unique<Staged>(*this, path, inner_.Stage(path));
}
bool FaultyFileSystem::Stageable(const std::string& path) { return inner_.Stageable(path); }
bool FaultyFileSystem::Exists(const std::string& path) {
    Check(FileOperation::Exists, path);
    return inner_.Exists(path);
}
void FaultyFileSystem::RemoveOwnFile(const std::string& path) {
    Check(FileOperation::Remove, path);
    inner_.RemoveOwnFile(path);
}
bool FaultyFileSystem::SameFile(const std::string& first, const std::string& second) {
    return inner_.SameFile(first, second);
}

void PrintTo(FileOperation operation, std::ostream* os) {
    static const char* const kNames[] = {"Replace",    "Append",    "Length",      "Remove", "Read",
                                         "OpenReader", "ReadPiece", "CloseReader", "Stage",  "Exists"};
    static_assert(std::size(kNames) == static_cast<std::size_t>(FileOperation::Exists) + 1, "one name each");
    *os << kNames[static_cast<std::size_t>(operation)];
}

}  // namespace platform
