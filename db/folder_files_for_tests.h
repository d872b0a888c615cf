// The run's files kept inside a test's own folder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/file_system_fake.h"

namespace dbtest {

// The machine's files with the drive moved into a folder ("c:\Talmerin.log"
// is <folder>/Talmerin.log) and the completion marker of the test program
// moved there too (<folder>/completion-marker.scs).
class FolderFiles : public platform::RootedFileSystem {
public:
    FolderFiles(const std::string& folder, std::string markerPath)
        : RootedFileSystem(folder), marker_(folder + "/completion-marker.scs"), markerPath_(std::move(markerPath)) {}

    void Replace(const std::string& path, const std::string& text) override {
        RootedFileSystem::Replace(Map(path), text);
    }
    void Append(const std::string& path, const std::string& text) override {
        RootedFileSystem::Append(Map(path), text);
    }
    std::uint64_t Length(const std::string& path) override { return RootedFileSystem::Length(Map(path)); }
    void Remove(const std::string& path) override { RootedFileSystem::Remove(Map(path)); }
    std::string Read(const std::string& path) override { return RootedFileSystem::Read(Map(path)); }
    void Rename(const std::string& from, const std::string& to) override {
        RootedFileSystem::Rename(Map(from), Map(to));
    }
    bool Exists(const std::string& path) override { return RootedFileSystem::Exists(Map(path)); }

private:
    const std::string& Map(const std::string& path) const { return path == markerPath_ ? marker_ : path; }

    std::string marker_;
    std::string markerPath_;
};

}  // namespace dbtest
