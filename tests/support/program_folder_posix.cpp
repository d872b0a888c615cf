// The folder of a test program's temporary folders, on POSIX, and the removal
// of those that test programs killed outright left.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tests/support/program_folder.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNamePrefix = "talmerin-tests-";
// The name a folder has while it is made, before it is locked.
constexpr const char* kMakingPrefix = "talmerin-making-";
// mkdtemp's part of the name: six letters or digits.
constexpr std::size_t kUniqueLength = 6;

// Whether a name is of the form the folders are made with, to the byte.
bool IsProgramFolderName(const std::string& name) {
    const std::size_t prefix = std::strlen(kNamePrefix);
    if (name.size() != prefix + kUniqueLength || name.compare(0, prefix, kNamePrefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The folder at `path`, opened without following a link, when it is one of
// this user's.
int OpenOwnFolder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || info.st_uid != geteuid())) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Made once, and locked for as long as the program runs: the lock, not a
// process id, tells every other test program (in whatever pid namespace)
// that it still runs. Removed at exit by the program that made it (not by a
// forked child that exits without exec).
class OwnFolder {
public:
    OwnFolder() : maker_(getpid()) {
        PrepareTestProgram();
        // Made under a name no sweep looks at and locked there, then moved to
        // its own: made under its own name, it would be unlocked for a moment,
        // and another program's sweep could take it for an ended program's and
        // remove it, or end what its runs start.
        const fs::path base = fs::temp_directory_path();
        for (;;) {
            std::string making = (base / kMakingPrefix).string() + std::string(kUniqueLength, 'X');
            if (mkdtemp(&making[0]) == nullptr) {
                throw std::runtime_error("cannot make a folder in " + base.string() + ": " + std::strerror(errno));
            }
            lock_ = OpenOwnFolder(making);
            if (lock_ < 0 || flock(lock_, LOCK_EX | LOCK_NB) != 0) {
                throw std::runtime_error("cannot lock the folder " + making + ": " + std::strerror(errno));
            }
            path_ = (base / kNamePrefix).string() + making.substr(making.size() - kUniqueLength);
            if (renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) return;
            const int error = errno;
            rmdir(making.c_str());
            close(lock_);
            // The six letters are another folder's already: made anew.
            if (error != EEXIST) {
                throw std::runtime_error("cannot name the folder " + path_ + ": " + std::strerror(error));
            }
        }
    }

    ~OwnFolder() {
        if (getpid() == maker_) RemoveFolderTree(path_);
        close(lock_);
    }
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    pid_t maker_;
    std::string path_;
    int lock_ = -1;
};

}  // namespace

const std::string& ProgramFolder() {
    static const OwnFolder folder;
    return folder.path();
}

bool ProgramEnded(const std::string& folder) {
    const int fd = OpenOwnFolder(folder);
    if (fd < 0) return errno == ENOENT;  // gone: it was removed once its program had ended
    const bool ended = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return ended;
}

void RemoveFoldersOfEndedPrograms() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return;
    for (fs::directory_iterator it(base, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        if (!IsProgramFolderName(it->path().filename().string())) continue;
        // Held locked while it goes, so that no one else takes it for theirs.
        const int fd = OpenOwnFolder(it->path().string());
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveFolderTree(it->path().string());
        close(fd);
    }
}

}  // namespace testsupport
