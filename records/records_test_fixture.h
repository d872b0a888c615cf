#pragma once

// For the tests of this folder: the machine's own files with drive C moved
// into a fresh temporary folder (so "c:\Talmerin.log" and "c:\out\..." land
// there), and the completion marker of this test program moved in as well.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/run_settings.h"
#include "platform/file_system_fake.h"
#include "platform/services.h"
#include "platform/test_folder_fake.h"
#include "records/completion_marker.h"

namespace modTalmerin {

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = std::make_unique<platform::RootedFileSystem>(root_);
        files_->Place(CompletionMarkerPath(), root_ + "/" + kMarker);
        platform::Current().files = files_.get();
        RunSettings = RunSettingsRecord{};
    }
    void TearDown() override { RunSettings = RunSettingsRecord{}; }

    // The bytes of a file in the folder ("(none)" when there is none).
    std::string Bytes(const std::string& name) const {
        std::ifstream in(root_ + "/" + name, std::ios::binary);
        if (!in) return "(none)";
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
    }
    void MakeReadOnly(const std::string& name) const {
        std::filesystem::permissions(root_ + "/" + name, std::filesystem::perms::owner_read);
    }

    static constexpr const char* kMarker = "records_test.scs";

    platform::TestFolder folder_{"talmerin-records"};
    std::string root_ = folder_.Path();
    platform::ScopedServices services_;
    std::unique_ptr<platform::RootedFileSystem> files_;
};

// Whether a failure's number is one that the database error reporting
// singles out, so that a file failure would not show its description.
inline bool SingledOut(std::int32_t number) {
    for (std::int64_t singled : {0x80004005LL, 0x80040E4DLL, 3704LL, 0x80040E14LL, 0x80040E31LL}) {
        if (static_cast<std::int32_t>(static_cast<std::uint32_t>(singled)) == number) return true;
    }
    return false;
}

}  // namespace modTalmerin
