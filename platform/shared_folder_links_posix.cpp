#include "platform/shared_folder_links_posix.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>

namespace platform {

namespace {

// As many links as the system follows in one path.
constexpr int kMostLinks = 40;

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) {
            const int saved = errno;
            close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

int OpenAsPath(int folder, const char* name) { return openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC); }

// The links of /proc (/dev/stdout leads there) name what no path reaches, a
// pipe for one; nobody but the system makes them, so the system follows them.
bool OnProcFs(int folder) {
    struct statfs info {};
    return fstatfs(folder, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// The names of a path, "." and empty ones left out; a path that ends in "/"
// (or names no file at all) ends in "." so that it opens as the folder.
std::deque<std::string> Names(const std::string& path) {
    std::deque<std::string> names;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        const std::string::size_type end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".") names.push_back(name);
        start = end + 1;
    }
    if (path.empty() || path.back() == '/' || names.empty()) names.emplace_back(".");
    return names;
}

// A walk through a path, one name at a time, in the folder reached so far.
class Walk {
public:
    Walk(const std::string& path, bool& strangersLink) : strangersLink_(strangersLink) {
        strangersLink_ = false;
        Start(path, Names(path));
    }

    bool Failed() const { return folder_.Get() < 0; }
    int Folder() const { return folder_.Get(); }
    int ReleaseFolder() { return folder_.Release(); }
    const std::string& Last() const { return names_.front(); }

    // Goes into every folder but the last name's. False on failure.
    bool ToLastName() {
        while (names_.size() > 1) {
            const std::string name = names_.front();
            names_.pop_front();
            Descriptor next(OpenAsPath(folder_.Get(), name.c_str()));
            if (next.Get() < 0) return Fail();
            struct stat info {};
            if (fstat(next.Get(), &info) != 0) return Fail();
            if (S_ISLNK(info.st_mode) && OnProcFs(folder_.Get())) {
                next.Reset(openat(folder_.Get(), name.c_str(), O_PATH | O_CLOEXEC));
                if (next.Get() < 0) return Fail();
                folder_.Reset(next.Release());
            } else if (S_ISLNK(info.st_mode)) {
                if (!FollowLink(next.Get(), info)) return false;
            } else {
                folder_.Reset(next.Release());  // not a folder: the next look-up says so
            }
        }
        return true;
    }

    enum class LastName { NoLink, Followed, Failed };

    // When the last name is a link, the walk goes on at its target, if it
    // may be followed. A link of /proc is the system's to follow.
    LastName FollowLastLink() {
        const int error = errno;
        Descriptor link(OpenAsPath(folder_.Get(), Last().c_str()));
        struct stat info {};
        if (link.Get() < 0 || fstat(link.Get(), &info) != 0 || !S_ISLNK(info.st_mode) || OnProcFs(folder_.Get())) {
            errno = error;
            return LastName::NoLink;
        }
        names_.pop_front();
        return FollowLink(link.Get(), info) ? LastName::Followed : LastName::Failed;
    }

private:
    void Start(const std::string& path, std::deque<std::string> names) {
        if (!path.empty() && path.front() == '/') {
            folder_.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        } else if (folder_.Get() < 0) {
            folder_.Reset(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        names.insert(names.end(), names_.begin(), names_.end());
        names_ = std::move(names);
    }

    bool Fail() {
        folder_.Reset(-1);
        return false;
    }

    // A link is followed unless it lies in a folder that everyone may write
    // (the sticky bit or not) and belongs neither to us nor to the folder's
    // owner.
    bool FollowLink(int link, const struct stat& linkInfo) {
        struct stat folderInfo {};
        if (fstat(folder_.Get(), &folderInfo) != 0) return Fail();
        if ((folderInfo.st_mode & S_IWOTH) != 0 && linkInfo.st_uid != geteuid() &&
            linkInfo.st_uid != folderInfo.st_uid) {
            strangersLink_ = true;
            errno = EACCES;
            return Fail();
        }
        if (++links_ > kMostLinks) {
            errno = ELOOP;
            return Fail();
        }
        std::string target(static_cast<std::size_t>(linkInfo.st_size) + 1, '\0');
        const ssize_t length = readlinkat(link, "", &target[0], target.size());
        if (length < 0) return Fail();
        if (static_cast<std::size_t>(length) >= target.size() || length == 0) {  // changed meanwhile, or empty
            errno = length == 0 ? ENOENT : ELOOP;
            return Fail();
        }
        target.resize(static_cast<std::size_t>(length));
        Start(target, Names(target));  // a "." it ends in opens the folder it names, as it should
        return true;
    }

    bool& strangersLink_;
    Descriptor folder_;
    std::deque<std::string> names_;
    int links_ = 0;
};

// Whether the file open as `fd` in `folder` may be read as a file of the
// caller's own: anywhere but in a folder everyone may write, and there only
// when it is the caller's or the folder owner's, as links are judged. When it
// may not, `fd` is closed and errno says EACCES.
bool IsTrustedFile(int folder, int fd, bool& strangersFile) {
    struct stat folderInfo {};
    struct stat fileInfo {};
    if (fstat(folder, &folderInfo) != 0 || fstat(fd, &fileInfo) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    if ((folderInfo.st_mode & S_IWOTH) == 0 || fileInfo.st_uid == geteuid() || fileInfo.st_uid == folderInfo.st_uid) {
        return true;
    }
    close(fd);
    strangersFile = true;
    errno = EACCES;
    return false;
}

int WalkAndOpen(const std::string& path, int flags, mode_t mode, bool& strangersLink, bool* ownFileOnly) {
    Walk walk(path, strangersLink);
    for (;;) {
        if (walk.Failed() || !walk.ToLastName()) return -1;
        const int fd = openat(walk.Folder(), walk.Last().c_str(), flags | O_NOFOLLOW, mode);
        // A link refuses O_NOFOLLOW with ELOOP, or with EACCES where the
        // system's own rule for files in shared folders speaks first.
        if (fd >= 0) return ownFileOnly == nullptr || IsTrustedFile(walk.Folder(), fd, *ownFileOnly) ? fd : -1;
        if (errno != ELOOP && errno != EACCES) return fd;
        if (errno == ELOOP && OnProcFs(walk.Folder())) return openat(walk.Folder(), walk.Last().c_str(), flags, mode);
        if (walk.FollowLastLink() != Walk::LastName::Followed) return -1;
    }
}

}  // namespace

int OpenFollowingOnlyTrustedLinks(const std::string& path, int flags, mode_t mode, bool& strangersLink) {
    return WalkAndOpen(path, flags, mode, strangersLink, nullptr);
}

int OpenOwnFileFollowingOnlyTrustedLinks(const std::string& path, int flags, bool& strangersLink, bool& strangersFile) {
    strangersFile = false;
    return WalkAndOpen(path, flags, 0, strangersLink, &strangersFile);
}

int OpenFolderOf(const std::string& path, std::string& name, bool& strangersLink) {
    Walk walk(path, strangersLink);
    if (walk.Failed() || !walk.ToLastName()) return -1;
    name = walk.Last();
    return walk.ReleaseFolder();
}

int OpenFinalFolderOf(const std::string& path, std::string& name, bool& strangersLink) {
    Walk walk(path, strangersLink);
    for (;;) {
        if (walk.Failed() || !walk.ToLastName()) return -1;
        switch (walk.FollowLastLink()) {
            case Walk::LastName::NoLink: name = walk.Last(); return walk.ReleaseFolder();
            case Walk::LastName::Followed: break;
            case Walk::LastName::Failed: return -1;
        }
    }
}

}  // namespace platform
