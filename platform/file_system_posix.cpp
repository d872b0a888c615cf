#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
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
// Judged on what the walk reached (an open file, or a name in a folder held
// open), never on the whole path again: a path the system cannot resolve at
// once (4,096 bytes or more) is judged as a short one.
bool IsReadOnly(const struct stat& info) { return S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0; }

[[noreturn]] void FailReadOnly(const char* action, const std::string& path) {
    throw modTalmerin::Failure(kPathFileAccessError,
                               std::string("Cannot ") + action + " " + Named(path) + ": the file is read-only");
}

// The name in the folder, not followed: what a rename or a deletion meets.
void RefuseReadOnlyName(const char* action, const std::string& path, int folder, const std::string& name) {
    struct stat info {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (IsReadOnly(info)) FailReadOnly(action, path);
    } else if (errno != ENOENT) {
        Fail(action, path, errno, Missing::IsFileNotFound);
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

// A file the program waits for is made by its own query tool: in a folder
// everyone may write, a file that another user put there is not read.
enum class Whose { Anyone, OursInASharedFolder };

// Another user's file in a folder everyone may write is said as such.
[[noreturn]] void FailStrangersFile(const char* action, const std::string& path) {
    throw modTalmerin::Failure(kPermissionDenied, std::string("Cannot ") + action + " " + Named(path) +
                                                      ": the file was put there by another user in a folder "
                                                      "everyone may write, and is not read as ours");
}

// Opened without waiting, so that a FIFO nobody reads fails at once instead
// of holding the run for good; then switched back for the writes and reads.
// A FIFO the program is told to read once is waited for, as long as it takes.
// -1 with errno set on failure.
int TryOpen(const std::string& native, int flags, FifoOpen fifo, Whose whose, bool& strangersLink,
            bool& strangersFile) {
    const bool atOnce = fifo == FifoOpen::AtOnce;
    strangersFile = false;
    for (;;) {
        const int allFlags = flags | O_CLOEXEC | (atOnce ? O_NONBLOCK : 0);
        const int fd = whose == Whose::Anyone
                           ? OpenFollowingOnlyTrustedLinks(native, allFlags, 0666, strangersLink)
                           : OpenOwnFileFollowingOnlyTrustedLinks(native, allFlags, strangersLink, strangersFile);
        if (fd < 0 && errno == EINTR) continue;
        if (fd < 0 || !atOnce) return fd;
        const int status = fcntl(fd, F_GETFL);
        if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        return fd;
    }
}

int Open(const char* action, const std::string& path, const std::string& native, int flags, Missing missing,
         FifoOpen fifo = FifoOpen::AtOnce, Whose whose = Whose::Anyone) {
    bool strangersLink = false;
    bool strangersFile = false;
    const int fd = TryOpen(native, flags, fifo, whose, strangersLink, strangersFile);
    if (fd >= 0) return fd;
    if (strangersFile) FailStrangersFile(action, path);
    FailOpen(action, path, errno, missing, strangersLink);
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

int OpenForReading(const std::string& path, FifoOpen fifo = FifoOpen::AtOnce, Whose whose = Whose::Anyone) {
    return Open("read", path, Native(path), O_RDONLY, Missing::IsFileNotFound, fifo, whose);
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

// A file already there is opened as it is, judged read-only or not on what
// was opened, and only then emptied; a missing one is made new, and is ours.
// (A link whose target is missing makes its target, which is judged too.)
int OpenToWrite(const char* action, const std::string& path, bool replace) {
    const std::string native = Native(path);
    const int flags = O_WRONLY | (replace ? 0 : O_APPEND);
    bool strangersLink = false;
    bool unused = false;
    int fd = TryOpen(native, flags, FifoOpen::AtOnce, Whose::Anyone, strangersLink, unused);
    if (fd < 0 && errno == ENOENT) {
        fd = TryOpen(native, flags | O_CREAT | O_EXCL, FifoOpen::AtOnce, Whose::Anyone, strangersLink, unused);
        if (fd >= 0) return fd;
        if (errno == EEXIST) {
            fd = TryOpen(native, flags | O_CREAT, FifoOpen::AtOnce, Whose::Anyone, strangersLink, unused);
        }
    }
    if (fd < 0) FailOpen(action, path, errno, Missing::IsPathNotFound, strangersLink);
    struct stat info {};
    const bool looked = fstat(fd, &info) == 0;
    if (looked && !IsReadOnly(info) && (!replace || !S_ISREG(info.st_mode) || ftruncate(fd, 0) == 0)) return fd;
    const int error = errno;
    close(fd);
    if (looked && IsReadOnly(info)) FailReadOnly(action, path);
    Fail(action, path, error, Missing::IsFileNotFound);
}

void WriteFile(const char* action, const std::string& path, const std::string& text, bool replace) {
    OpenFile file(action, path, OpenToWrite(action, path, replace));
    file.Write(ToCodePage(text));
    file.Close();
}

// The system's part of reading a file piece by piece: its bytes.
class PosixFileReader : public PieceReader {
public:
    PosixFileReader(const std::string& path, FifoOpen fifo)
        : path_(path),
          file_("read", path_,
                OpenForReading(path_, fifo, fifo == FifoOpen::AtOnce ? Whose::OursInASharedFolder : Whose::Anyone)) {}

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
        RefuseReadOnlyName("replace", path_, folder_.Fd(), folder_.Name());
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

// Where a file is reached through a path, as an open walks it: the folder
// that holds it, held open, and its name there, with the file's identity
// when it is there. A missing folder on the way, or another user's link that
// no open follows, leaves it not found: nothing is reached through the path.
// Any other failure throws, as a check that cannot be made is never passed.
class Place {
public:
    Place(const char* action, const std::string& path) {
        bool strangersLink = false;
        fd_ = OpenFinalFolderOf(Native(path), name_, strangersLink);
        if (fd_ < 0) {
            if (errno == ENOENT || errno == ENOTDIR || strangersLink) return;
            FailOpen(action, path, errno, Missing::IsFileNotFound, strangersLink);
        }
        if (fstat(fd_, &folder_) != 0) Fail(action, path, errno, Missing::IsFileNotFound);
        // Followed at the end only where the system follows: a link of /proc.
        if (fstatat(fd_, name_.c_str(), &file_, 0) == 0) {
            there_ = true;
        } else if (errno == ENOTDIR) {  // a file where its folder should be
            close(fd_);
            fd_ = -1;
        } else if (errno != ENOENT) {
            Fail(action, path, errno, Missing::IsFileNotFound);
        }
    }
    ~Place() {
        if (fd_ >= 0) close(fd_);
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    bool FolderFound() const { return fd_ >= 0; }
    bool There() const { return there_; }
    const struct stat& File() const { return file_; }

    // The same file when both are there, else the same name in one folder.
    bool Same(const Place& other) const {
        if (!FolderFound() || !other.FolderFound()) return false;
        if (there_ && other.there_) return file_.st_dev == other.file_.st_dev && file_.st_ino == other.file_.st_ino;
        return folder_.st_dev == other.folder_.st_dev && folder_.st_ino == other.folder_.st_ino && name_ == other.name_;
    }

private:
    int fd_ = -1;
    std::string name_;
    struct stat folder_ {};
    struct stat file_ {};
    bool there_ = false;
};

// Deletes the name in its folder, reached without a stranger's link; a
// read-only file is kept unless it is the program's own.
void Delete(const std::string& path, bool ownFile) {
    const Folder folder("delete", path, Native(path), Missing::IsFileNotFound);
    if (!ownFile) RefuseReadOnlyName("delete", path, folder.Fd(), folder.Name());
    if (unlinkat(folder.Fd(), folder.Name().c_str(), 0) != 0) Fail("delete", path, errno, Missing::IsFileNotFound);
}

class PosixFileSystem : public FileSystem {
public:
    void Replace(const std::string& path, const std::string& text) override { WriteFile("write", path, text, true); }

    void Append(const std::string& path, const std::string& text) override {
        WriteFile("append to", path, text, false);
    }

    std::uint64_t Length(const std::string& path) override {
        const Place place("get the length of", path);
        if (!place.There()) Fail("get the length of", path, ENOENT, Missing::IsFileNotFound);
        if (!S_ISREG(place.File().st_mode)) Fail("get the length of", path, EISDIR, Missing::IsFileNotFound);
        return static_cast<std::uint64_t>(place.File().st_size);
    }

    void Remove(const std::string& path) override { Delete(path, false); }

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

    bool Exists(const std::string& path) override { return Place("look for", path).There(); }

    // Whoever may write the folder may delete the file: its mode is no
    // read-only attribute here.
    void RemoveOwnFile(const std::string& path) override { Delete(path, true); }

    // Compared on the folders and files the walks reach, by device and
    // inode: through a bind mount, and at any length of path, as an open
    // would reach them.
    bool SameFile(const std::string& first, const std::string& second) override {
        return Place("compare", first).Same(Place("compare", second));
    }
};

}  // namespace

FileSystem& SystemFileSystem() {
    static PosixFileSystem files;
    return files;
}

}  // namespace platform
