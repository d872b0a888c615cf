#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/file_pieces.h"
#include "platform/os_error_posix.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

// Whether a missing file is made by the operation: then a missing name means
// a missing folder on the way to it.
enum class Missing { IsFileNotFound, IsPathNotFound };

std::int32_t NumberFor(int error, Missing missing) {
    switch (error) {
        case ENOENT: return missing == Missing::IsFileNotFound ? kFileNotFound : kPathNotFound;
        case ENOTDIR: return kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return kPermissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kDiskFull;
        case EIO: return kDeviceError;
        case EMFILE:
        case ENFILE: return kTooManyFiles;
        case ENAMETOOLONG: return kBadFileName;
        default:  // a folder where a file should be, a file in use, a loop of links
            return kPathFileAccessError;
    }
}

// The path as the program was given it, and where that is on this machine
// when it reads otherwise: 'c:\Logs\out.log' (/Logs/out.log).
std::string Named(const std::string& path) {
    const std::string native = NativePath(path);
    return "'" + path + "'" + (native == path ? "" : " (" + native + ")");
}

// "Cannot write 'c:\Logs\out.log' (/Logs/out.log): No such file or directory"
[[noreturn]] void Fail(const char* action, const std::string& path, int error, Missing missing) {
    // errno is read by the caller before anything here can change it.
    throw modTalmerin::Failure(NumberFor(error, missing),
                               std::string("Cannot ") + action + " " + Named(path) + ": " + OsErrorText(error));
}

// A file that nobody may write stands for a file with the read-only
// attribute: it is neither changed nor deleted, whoever runs the program.
void RefuseReadOnly(const char* action, const std::string& path, const std::string& native) {
    struct stat info {};
    if (stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0) {
        throw modTalmerin::Failure(kPathFileAccessError,
                                   std::string("Cannot ") + action + " " + Named(path) + ": the file is read-only");
    }
}

// A literal path is already the name's bytes.
std::string Native(const std::string& path) {
    return IsLiteralPath(path) ? NativePath(path) : ToCodePage(NativePath(path));
}

// Opened without waiting, so that a FIFO nobody reads fails at once instead
// of holding the run for good; then switched back for the writes and reads.
int Open(const char* action, const std::string& path, const std::string& native, int flags, Missing missing) {
    for (;;) {
        const int fd = open(native.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd < 0) {
            if (errno == EINTR) continue;
            Fail(action, path, errno, missing);
        }
        const int status = fcntl(fd, F_GETFL);
        if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
            const int error = errno;
            close(fd);
            Fail(action, path, error, missing);
        }
        return fd;
    }
}

int OpenForReading(const std::string& path) {
    return Open("read", path, Native(path), O_RDONLY, Missing::IsFileNotFound);
}

// Closes on every way out; a failed close after a write counts, as it may be
// the first word of a full disk.
class OpenFile {
public:
    OpenFile(const char* action, const std::string& path, int fd) : action_(action), path_(path), fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    void Write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail(action_, path_, errno, Missing::IsFileNotFound);
            }
            done += static_cast<std::size_t>(n);
        }
    }

    std::string ReadAll() {
        std::string bytes;
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail(action_, path_, errno, Missing::IsFileNotFound);
            }
            if (n == 0) return bytes;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Fills `bytes` from `done` up to `count`; fewer only at the end of the
    // file, which it then reports. `done` tells how far it came, a failure
    // included.
    bool ReadInto(char* bytes, std::size_t count, std::size_t& done) {
        while (done < count) {
            const ssize_t n = read(fd_, bytes + done, count - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail(action_, path_, errno, Missing::IsFileNotFound);
            }
            if (n == 0) return true;
            done += static_cast<std::size_t>(n);
        }
        return false;
    }

    void Close() {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0 && errno != EINTR) Fail(action_, path_, errno, Missing::IsFileNotFound);
    }

private:
    const char* action_;
    const std::string& path_;
    int fd_;
};

void WriteFile(const char* action, const std::string& path, const std::string& text, int mode) {
    const std::string native = Native(path);
    RefuseReadOnly(action, path, native);
    OpenFile file(action, path, Open(action, path, native, O_WRONLY | O_CREAT | mode, Missing::IsPathNotFound));
    file.Write(ToCodePage(text));
    file.Close();
}

// The system's part of reading a file piece by piece: its bytes.
class PosixFileReader : public PieceReader {
public:
    explicit PosixFileReader(const std::string& path) : path_(path), file_("read", path_, OpenForReading(path_)) {}

    void Close() override { file_.Close(); }

protected:
    bool ReadInto(char* bytes, std::size_t count, std::size_t& done) override {
        return file_.ReadInto(bytes, count, done);
    }

private:
    std::string path_;
    OpenFile file_;
};

// Where a file would be written through `native`: a symlink at the end
// followed (also one whose target is not there yet), then the folder that
// holds it, as the system resolves it, and the name in it. Nothing when the
// folder cannot be found.
struct PlaceInFolder {
    std::string folder;
    std::string name;
};

std::optional<PlaceInFolder> PlaceOf(std::string native) {
    for (int links = 0; links < 40; ++links) {
        struct stat info {};
        if (lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        char target[PATH_MAX];
        const ssize_t length = readlink(native.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
        const std::string link(target, static_cast<std::size_t>(length));
        native = link.front() == '/' ? link : native.substr(0, native.rfind('/') + 1) + link;
    }
    const std::size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    char* resolved = realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    PlaceInFolder place{resolved, slash == std::string::npos ? native : native.substr(slash + 1)};
    std::free(resolved);
    return place;
}

class PosixFileSystem : public FileSystem {
public:
    void Replace(const std::string& path, const std::string& text) override { WriteFile("write", path, text, O_TRUNC); }

    void Append(const std::string& path, const std::string& text) override {
        WriteFile("append to", path, text, O_APPEND);
    }

    std::uint64_t Length(const std::string& path) override {
        struct stat info {};
        if (stat(Native(path).c_str(), &info) != 0) Fail("get the length of", path, errno, Missing::IsFileNotFound);
        if (!S_ISREG(info.st_mode)) Fail("get the length of", path, EISDIR, Missing::IsFileNotFound);
        return static_cast<std::uint64_t>(info.st_size);
    }

    void Remove(const std::string& path) override {
        const std::string native = Native(path);
        RefuseReadOnly("delete", path, native);
        if (unlink(native.c_str()) != 0) Fail("delete", path, errno, Missing::IsFileNotFound);
    }

    std::string Read(const std::string& path) override {
        OpenFile file("read", path, OpenForReading(path));
        const std::string bytes = file.ReadAll();
        file.Close();
        return FromCodePage(bytes);
    }

    std::unique_ptr<FileReader> OpenReader(const std::string& path) override {
        return std::make_unique<PosixFileReader>(path);
    }

    void Rename(const std::string& from, const std::string& to) override {
        const std::string nativeTo = Native(to);
        RefuseReadOnly("replace", to, nativeTo);
        if (rename(Native(from).c_str(), nativeTo.c_str()) != 0) {
            const int error = errno;
            throw modTalmerin::Failure(NumberFor(error, Missing::IsFileNotFound),
                                       "Cannot move " + Named(from) + " to " + Named(to) + ": " + OsErrorText(error));
        }
    }

    bool Exists(const std::string& path) override {
        struct stat info {};
        if (stat(Native(path).c_str(), &info) == 0) return true;
        if (errno == ENOENT || errno == ENOTDIR) return false;
        Fail("look for", path, errno, Missing::IsFileNotFound);
    }

    // Whoever may write the folder may delete the file: its mode is no
    // read-only attribute here.
    void RemoveOwnFile(const std::string& path) override {
        if (unlink(Native(path).c_str()) != 0) Fail("delete", path, errno, Missing::IsFileNotFound);
    }

    bool SameFile(const std::string& first, const std::string& second) override {
        const std::string one = Native(first);
        const std::string two = Native(second);
        struct stat infoOne {};
        struct stat infoTwo {};
        if (stat(one.c_str(), &infoOne) == 0 && stat(two.c_str(), &infoTwo) == 0) {
            return infoOne.st_dev == infoTwo.st_dev && infoOne.st_ino == infoTwo.st_ino;
        }
        const std::optional<PlaceInFolder> placeOne = PlaceOf(one);
        const std::optional<PlaceInFolder> placeTwo = PlaceOf(two);
        return placeOne && placeTwo && placeOne->folder == placeTwo->folder && placeOne->name == placeTwo->name;
    }
};

}  // namespace

FileSystem& SystemFileSystem() {
    static PosixFileSystem files;
    return files;
}

}  // namespace platform
