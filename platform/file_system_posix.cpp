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
#include "platform/file_names.h"
#include "platform/file_pieces.h"
#include "platform/os_error_posix.h"
#include "platform/paths.h"
#include "platform/shared_folder_links_posix.h"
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
// when it reads otherwise: 'c:\Logs\out.log' (/Logs/out.log). A literal path
// is the program's own form of a native one: the native path alone is shown.
std::string Named(const std::string& path) {
    if (IsLiteralPath(path)) return "'" + FromCodePage(LiteralTarget(path)) + "'";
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

// Another user's link in a folder everyone may write is said as such, not
// only as a denied access.
[[noreturn]] void FailOpen(const char* action, const std::string& path, int error, Missing missing,
                           bool strangersLink) {
    if (!strangersLink) Fail(action, path, error, missing);
    throw modTalmerin::Failure(kPermissionDenied, std::string("Cannot ") + action + " " + Named(path) +
                                                      ": a symbolic link on the way was made by another user in a "
                                                      "folder everyone may write, and is not followed");
}

// Opened without waiting, so that a FIFO nobody reads fails at once instead
// of holding the run for good; then switched back for the writes and reads.
// A FIFO the program is told to read once is waited for, as long as it takes.
int Open(const char* action, const std::string& path, const std::string& native, int flags, Missing missing,
         FifoOpen fifo = FifoOpen::AtOnce) {
    const bool atOnce = fifo == FifoOpen::AtOnce;
    for (;;) {
        bool strangersLink = false;
        const int fd =
            OpenFollowingOnlyTrustedLinks(native, flags | O_CLOEXEC | (atOnce ? O_NONBLOCK : 0), 0666, strangersLink);
        if (fd < 0) {
            if (errno == EINTR) continue;
            FailOpen(action, path, errno, missing, strangersLink);
        }
        if (!atOnce) return fd;
        const int status = fcntl(fd, F_GETFL);
        if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
            const int error = errno;
            close(fd);
            Fail(action, path, error, missing);
        }
        return fd;
    }
}

// The folder of a path's last name, held open for the *at calls.
class Folder {
public:
    Folder(const char* action, const std::string& path, const std::string& native, Missing missing) {
        bool strangersLink = false;
        fd_ = OpenFolderOf(native, name_, strangersLink);
        if (fd_ < 0) FailOpen(action, path, errno, missing, strangersLink);
    }
    ~Folder() { close(fd_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_;
};

int OpenForReading(const std::string& path, FifoOpen fifo = FifoOpen::AtOnce) {
    return Open("read", path, Native(path), O_RDONLY, Missing::IsFileNotFound, fifo);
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

    bool IsRegular() const {
        struct stat status {};
        return fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    }

    // Fills `bytes` with `count` bytes from `offset` on; fewer only at the
    // end of the file. The file's own position stays.
    std::size_t ReadAt(char* bytes, std::size_t count, std::uint64_t offset) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail(action_, path_, errno, Missing::IsFileNotFound);
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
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
    PosixFileReader(const std::string& path, FifoOpen fifo)
        : path_(path), file_("read", path_, OpenForReading(path_, fifo)) {}

    void Close() override { file_.Close(); }
    bool ReadsAtPositions() override { return file_.IsRegular(); }
    std::size_t ReadRawAt(char* bytes, std::size_t count, std::uint64_t offset) override {
        return file_.ReadAt(bytes, count, offset);
    }

protected:
    bool ReadInto(char* bytes, std::size_t count, std::size_t& done) override {
        return file_.ReadInto(bytes, count, done);
    }

private:
    std::string path_;
    OpenFile file_;
};

// Created in the path's folder, held open, under a name of its own that
// nobody else's file may take: O_EXCL and O_NOFOLLOW, so that neither a file
// nor a link put there first is written through.
class PosixStagedFile : public StagedFile {
public:
    explicit PosixStagedFile(const std::string& path)
        : path_(path), folder_("write", path, Native(path), Missing::IsPathNotFound), mode_(CreationMode()) {
        for (;;) {
            const std::string tail = StagingName("");
            staged_ = path_ + tail;
            stagedName_ = folder_.Name() + tail;
            fd_ = openat(folder_.Fd(), stagedName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ >= 0) return;
            if (errno != EEXIST && errno != EINTR) Fail("write", staged_, errno, Missing::IsPathNotFound);
        }
    }

    ~PosixStagedFile() override {
        // Only the file made here goes, should another have taken its name.
        if (!completed_ && StillOurs()) unlinkat(folder_.Fd(), stagedName_.c_str(), 0);
        if (fd_ >= 0) close(fd_);
    }
    PosixStagedFile(const PosixStagedFile&) = delete;
    PosixStagedFile& operator=(const PosixStagedFile&) = delete;

    void Write(const std::string& text) override {
        const std::string bytes = ToCodePage(text);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("write", staged_, errno, Missing::IsFileNotFound);
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // The file gets the mode of any file the program makes before it takes
    // the path's place; a file that is no longer the one written here (in a
    // folder where others may delete ours) does not take it.
    void Complete() override {
        if (fchmod(fd_, mode_) != 0) Fail("write", staged_, errno, Missing::IsFileNotFound);
        if (!StillOurs()) {
            throw modTalmerin::Failure(kPathFileAccessError, "Cannot move " + Named(staged_) + " to " + Named(path_) +
                                                                 ": another file has been put in its place");
        }
        RefuseReadOnly("replace", path_, Native(path_));
        if (renameat(folder_.Fd(), stagedName_.c_str(), folder_.Fd(), folder_.Name().c_str()) != 0) {
            const int error = errno;
            throw modTalmerin::Failure(
                NumberFor(error, Missing::IsFileNotFound),
                "Cannot move " + Named(staged_) + " to " + Named(path_) + ": " + OsErrorText(error));
        }
        completed_ = true;
        // A failed close after the writes counts, as it may be the first word
        // of a full disk.
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0 && errno != EINTR) Fail("write", path_, errno, Missing::IsFileNotFound);
    }

private:
    // Whether the staged name still stands for the file open here.
    bool StillOurs() const {
        struct stat ours {};
        struct stat there {};
        return fd_ >= 0 && fstat(fd_, &ours) == 0 &&
               fstatat(folder_.Fd(), stagedName_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
               there.st_dev == ours.st_dev && there.st_ino == ours.st_ino;
    }

    // What open(2) gives a file of mode 0666 under the process's mask.
    static mode_t CreationMode() {
        const mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }

    std::string path_;
    Folder folder_;
    mode_t mode_;
    std::string staged_;      // as the program names it
    std::string stagedName_;  // its name in the folder
    int fd_ = -1;
    bool completed_ = false;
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
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
            if (length > 0) errno = ENAMETOOLONG;
            return std::nullopt;
        }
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

// Deletes the name in its folder, reached without a stranger's link.
void Delete(const std::string& path, const std::string& native) {
    const Folder folder("delete", path, native, Missing::IsFileNotFound);
    if (unlinkat(folder.Fd(), folder.Name().c_str(), 0) != 0) Fail("delete", path, errno, Missing::IsFileNotFound);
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
        Delete(path, native);
    }

    std::string Read(const std::string& path) override {
        OpenFile file("read", path, OpenForReading(path));
        const std::string bytes = file.ReadAll();
        file.Close();
        return FromCodePage(bytes);
    }

    std::unique_ptr<FileReader> OpenReader(const std::string& path, FifoOpen fifo) override {
        return std::make_unique<PosixFileReader>(path, fifo);
    }

    std::unique_ptr<StagedFile> Stage(const std::string& path) override {
        return std::make_unique<PosixStagedFile>(path);
    }

    bool Stageable(const std::string& path) override {
        struct stat info {};
        if (lstat(Native(path).c_str(), &info) != 0) return errno == ENOENT;
        return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == geteuid();
    }

    bool Exists(const std::string& path) override {
        struct stat info {};
        if (stat(Native(path).c_str(), &info) == 0) return true;
        if (errno == ENOENT || errno == ENOTDIR) return false;
        Fail("look for", path, errno, Missing::IsFileNotFound);
    }

    // Whoever may write the folder may delete the file: its mode is no
    // read-only attribute here.
    void RemoveOwnFile(const std::string& path) override { Delete(path, Native(path)); }

    bool SameFile(const std::string& first, const std::string& second) override {
        const std::string one = Native(first);
        const std::string two = Native(second);
        // A look that fails otherwise than on a missing name gets no answer,
        // which counts as one file.
        const auto unanswered = [] { return errno != ENOENT && errno != ENOTDIR; };
        struct stat infoOne {};
        struct stat infoTwo {};
        const bool foundOne = stat(one.c_str(), &infoOne) == 0;
        if (!foundOne && unanswered()) return true;
        const bool foundTwo = stat(two.c_str(), &infoTwo) == 0;
        if (!foundTwo && unanswered()) return true;
        if (foundOne && foundTwo) return infoOne.st_dev == infoTwo.st_dev && infoOne.st_ino == infoTwo.st_ino;
        const std::optional<PlaceInFolder> placeOne = PlaceOf(one);
        if (!placeOne) return unanswered();
        const std::optional<PlaceInFolder> placeTwo = PlaceOf(two);
        if (!placeTwo) return unanswered();
        return placeOne->folder == placeTwo->folder && placeOne->name == placeTwo->name;
    }
};

}  // namespace

FileSystem& SystemFileSystem() {
    static PosixFileSystem files;
    return files;
}

}  // namespace platform
