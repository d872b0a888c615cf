#pragma once

#include <string>

namespace platform {

// A fresh folder of a test's own under the machine's temporary folder,
// removed with all it holds when the test is done, so that tests may run side
// by side and leave nothing behind.
class TestFolder {
public:
    // The folder's name begins with `prefix`; it is made in `parent`, or in
    // the machine's temporary folder when that is empty.
    explicit TestFolder(const std::string& prefix, const std::string& parent = {});
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace platform
