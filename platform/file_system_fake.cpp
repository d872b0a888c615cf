#include "platform/file_system_fake.h"

#include <cctype>

#include "common/failure.h"
#include "platform/paths.h"

namespace platform {

namespace {

bool StartsWithDrive(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':';
}

}  // namespace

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

void RootedFileSystem::ReadPiece(const std::string& path, std::uint64_t& position, std::size_t pieceBytes,
                                 std::string& text) {
    SystemFileSystem().ReadPiece(Native(path), position, pieceBytes, text);
}
void RootedFileSystem::Rename(const std::string& from, const std::string& to) {
    SystemFileSystem().Rename(Native(from), Native(to));
}
bool RootedFileSystem::Exists(const std::string& path) { return SystemFileSystem().Exists(Native(path)); }

void FaultyFileSystem::Fail(FileOperation operation, const std::string& path, std::int32_t number) {
    failing_[{operation, path}] = number;
}

void FaultyFileSystem::Check(FileOperation operation, const std::string& path) const {
    const auto failing = failing_.find({operation, path});
    if (failing != failing_.end()) {
        throw modTalmerin::Failure(failing->second, "Injected failure on '" + path + "'");
    }
}

void FaultyFileSystem::Replace(const std::string& path, const std::string& text) {
    Check(FileOperation::Replace, path);
    inner_.Replace(path, text);
}
void FaultyFileSystem::Append(const std::string& path, const std::string& text) {
    Check(FileOperation::Append, path);
    inner_.Append(path, text);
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

// A piece is a read like any other.
void FaultyFileSystem::ReadPiece(const std::string& path, std::uint64_t& position, std::size_t pieceBytes,
                                 std::string& text) {
    Check(FileOperation::Read, path);
    if (onReadPiece) onReadPiece(path, position);
    inner_.ReadPiece(path, position, pieceBytes, text);
}
void FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
    Check(FileOperation::Rename, from);
    inner_.Rename(from, to);
}
bool FaultyFileSystem::Exists(const std::string& path) {
    Check(FileOperation::Exists, path);
    return inner_.Exists(path);
}

}  // namespace platform
