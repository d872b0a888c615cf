#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <optional>
#include <utility>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/file_names.h"
#include "platform/file_pieces.h"
#include "platform/file_system.h"
#include "platform/os_error_win32.h"
#include "platform/text_encoding.h"
#include "platform/utf8.h"
#include "platform/wide_text_win32.h"

namespace platform {

namespace {

// Whether a missing file is made by the operation: then a missing name means
// a missing folder on the way to it.
enum class Missing { IsFileNotFound, IsPathNotFound };

std::int32_t NumberFor(DWORD error, Missing missing) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return missing == Missing::IsFileNotFound ? kFileNotFound : kPathNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return kPathNotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return kPermissionDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return kDiskFull;
        case ERROR_CRC:
        case ERROR_GEN_FAILURE:
        case ERROR_NOT_READY:
        case ERROR_IO_DEVICE: return kDeviceError;
        case ERROR_TOO_MANY_OPEN_FILES: return kTooManyFiles;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE: return kBadFileName;
        default:  // a folder where a file should be, a file already there, ...
            return kPathFileAccessError;
    }
}

std::string Named(const std::string& path) { return "'" + path + "'"; }

// Windows denies access to a folder opened or deleted as a file; it is a
// folder in the way, as on every system, not a missing permission.
DWORD FolderInTheWay(DWORD error, const std::wstring& native) {
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ERROR_DIRECTORY;
    }
    return error;
}

// "Cannot write 'c:\Logs\out.log': The system cannot find the path specified."
// A folder in the way is said as such: the system's text for it speaks of
// an invalid folder name.
[[noreturn]] void Fail(const char* action, const std::string& path, DWORD error, Missing missing) {
    const std::string why = error == ERROR_DIRECTORY ? "a folder stands there" : OsErrorText(error);
    throw modTalmerin::Failure(NumberFor(error, missing),
                               std::string("Cannot ") + action + " " + Named(path) + ": " + why);
}

// Windows paths are used as they are, in the system's own UTF-16, so that
// every name the system can hold is reached, in any folder and of any
// length the system allows ("\\?\" paths beyond MAX_PATH among them). Bytes
// that form no character would name another file, so they are refused.
std::wstring Native(const char* action, const std::string& path) {
    if (!IsWellFormedUtf8(path)) {
        throw modTalmerin::Failure(kBadFileName,
                                   std::string("Cannot ") + action + " " + Named(path) + ": the name is no text");
    }
    return Wide(path);
}

// The read-only attribute is said as such, not only as a denied access.
void RefuseReadOnly(const char* action, const std::string& path, const std::wstring& native) {
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw modTalmerin::Failure(kPathFileAccessError,
                                   std::string("Cannot ") + action + " " + Named(path) + ": the file is read-only");
    }
}

// Closes on every way out; a failed close after a write counts.
class OpenFile {
public:
    OpenFile(const char* action, const std::string& path, const std::wstring& native, DWORD access, DWORD creation,
             Missing missing)
        : action_(action), path_(path) {
        // A folder opens for reading too, as on every system, and fails at
        // the read.
        const DWORD flags = access == GENERIC_READ ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL;
        handle_ = CreateFileW(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              creation, flags, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) Fail(action_, path_, FolderInTheWay(GetLastError(), native), missing);
    }
    ~OpenFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    void SeekToEnd() {
        LARGE_INTEGER none{};
        if (SetFilePointerEx(handle_, none, nullptr, FILE_END) == 0) FailHere(GetLastError());
    }

    void Write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 30));
            DWORD written = 0;
            if (WriteFile(handle_, bytes.data() + done, chunk, &written, nullptr) == 0) FailHere(GetLastError());
            done += written;
        }
    }

    // Fills `bytes` from `done` up to `count`; fewer only at the end of the
    // file (or of a pipe whose writer is done), which it then reports.
    // `done` tells how far it came, a failure included.
    bool ReadInto(char* bytes, std::size_t count, std::size_t& done) {
        while (done < count) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1U << 30));
            DWORD got = 0;
            if (ReadFile(handle_, bytes + done, chunk, &got, nullptr) == 0) {
                const DWORD error = GetLastError();
                if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return true;
                FailHere(error);
            }
            if (got == 0) return true;
            done += got;
        }
        return false;
    }

    bool IsDisk() const { return GetFileType(handle_) == FILE_TYPE_DISK; }

    // Fills `bytes` with `count` bytes from `offset` on; fewer only at the
    // end of the file. A read at a given offset moves the file's pointer,
    // which the reader then no longer uses.
    std::size_t ReadAt(char* bytes, std::size_t count, std::uint64_t offset) {
        std::size_t done = 0;
        while (done < count) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1U << 30));
            OVERLAPPED at{};
            const std::uint64_t position = offset + done;
            at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFU);
            at.OffsetHigh = static_cast<DWORD>(position >> 32);
            DWORD got = 0;
            if (ReadFile(handle_, bytes + done, chunk, &got, &at) == 0) {
                const DWORD error = GetLastError();
                if (error == ERROR_HANDLE_EOF) break;
                FailHere(error);
            }
            if (got == 0) break;
            done += got;
        }
        return done;
    }

    std::string ReadAll() {
        std::string bytes;
        for (;;) {
            const std::size_t start = bytes.size();
            bytes.resize(start + 65536);
            std::size_t done = 0;
            const bool ended = ReadInto(&bytes[start], 65536, done);
            bytes.resize(start + done);
            if (ended) return bytes;
        }
    }

    void Close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (CloseHandle(handle) == 0) FailHere(GetLastError());
    }

private:
    [[noreturn]] void FailHere(DWORD error) const { Fail(action_, path_, error, Missing::IsFileNotFound); }

    const char* action_;
    const std::string& path_;
    HANDLE handle_;
};

void WriteFile(const char* action, const std::string& path, const std::string& text, DWORD creation) {
    const std::wstring native = Native(action, path);
    RefuseReadOnly(action, path, native);
    OpenFile file(action, path, native, GENERIC_WRITE, creation, Missing::IsPathNotFound);
    if (creation == OPEN_ALWAYS) file.SeekToEnd();
    file.Write(ToCodePage(text));
    file.Close();
}

// The system's part of reading a file piece by piece: its bytes.
class WindowsFileReader : public PieceReader {
public:
    explicit WindowsFileReader(const std::string& path)
        : path_(path),
          file_("read", path_, Native("read", path_), GENERIC_READ, OPEN_EXISTING, Missing::IsFileNotFound) {}

    void Close() override { file_.Close(); }
    bool ReadsAtPositions() override { return file_.IsDisk(); }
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

// A new file (CREATE_NEW, so that no file put there first is written
// through) that others may read but neither write nor delete while it is
// written.
class WindowsStagedFile : public StagedFile {
public:
    explicit WindowsStagedFile(const std::string& path) : path_(path), native_(Native("write", path)) {
        for (;;) {
            const std::string tail = StagingName("");
            staged_ = path_ + tail;
            nativeStaged_ = native_ + Wide(tail);
            handle_ = CreateFileW(nativeStaged_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE) return;
            const DWORD error = GetLastError();
            // Said of the path given, which the caller knows.
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                Fail("write", path_, FolderInTheWay(error, native_), Missing::IsPathNotFound);
            }
        }
    }

    ~WindowsStagedFile() override {
        if (completed_) return;
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        DeleteFileW(nativeStaged_.c_str());
    }
    WindowsStagedFile(const WindowsStagedFile&) = delete;
    WindowsStagedFile& operator=(const WindowsStagedFile&) = delete;

    void Write(const std::string& text) override {
        const std::string bytes = ToCodePage(text);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 30));
            DWORD written = 0;
            if (::WriteFile(handle_, bytes.data() + done, chunk, &written, nullptr) == 0) {
                Fail("write", staged_, GetLastError(), Missing::IsFileNotFound);
            }
            done += written;
        }
    }

    void Complete() override {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (CloseHandle(handle) == 0) Fail("write", staged_, GetLastError(), Missing::IsFileNotFound);
        RefuseReadOnly("replace", path_, native_);
        if (MoveFileExW(nativeStaged_.c_str(), native_.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
            const DWORD error = GetLastError();
            throw modTalmerin::Failure(
                NumberFor(error, Missing::IsFileNotFound),
                "Cannot move " + Named(staged_) + " to " + Named(path_) + ": " + OsErrorText(error));
        }
        completed_ = true;
    }

private:
    std::string path_;
    std::wstring native_;
    std::string staged_;
    std::wstring nativeStaged_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool completed_ = false;
};

// What a look at a file found: the volume and the file's number on it,
// which tell one file however it is named; nothing there; or no answer.
struct Identity {
    enum { Found, Missing, Unknown } state;
    std::pair<DWORD, std::uint64_t> file;
    DWORD error = 0;  // why it is Unknown
};

Identity IdentityOf(const std::wstring& native) {
    const HANDLE handle = CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {missing ? Identity::Missing : Identity::Unknown, {}, error};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL got = GetFileInformationByHandle(handle, &info);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (got == 0) return {Identity::Unknown, {}, error};
    return {Identity::Found,
            {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow}};
}

// Names as the system compares them: letter case ignored.
bool SameName(const std::wstring& one, const std::wstring& two) {
    return CompareStringOrdinal(one.data(), static_cast<int>(one.size()), two.data(), static_cast<int>(two.size()),
                                TRUE) == CSTR_EQUAL;
}

bool StartsWith(const std::wstring& text, std::size_t at, const std::wstring& start) {
    return text.size() >= at + start.size() && SameName(text.substr(at, start.size()), start);
}

// What a full path names. "\\.\" and "\\?\" lead into the device namespace:
// behind them a drive ("C:\..."), a share ("UNC\...") or a volume
// ("Volume{...}\...") holds files like any other path; anything else there
// is a device ("pipe\x", "COM1", "NUL", "PhysicalDrive0", a drive or a
// volume itself), which is never opened to be compared: the open would take
// a pipe's one waiting instance from whoever is meant to read it, or act on
// the device. "GLOBALROOT\..." may lead to a file or to a pipe, and only an
// open would tell.
enum class Kind { File, Device, Unknown };

Kind KindOf(const std::wstring& full) {
    if (!StartsWith(full, 0, L"\\\\.\\") && !StartsWith(full, 0, L"\\\\?\\")) return Kind::File;
    const bool drive = full.size() >= 7 && std::iswalpha(full[4]) != 0 && full[5] == L':' && full[6] == L'\\';
    if (drive || StartsWith(full, 4, L"UNC\\")) return Kind::File;
    if (StartsWith(full, 4, L"Volume{")) return full.find(L"}\\", 4) != std::wstring::npos ? Kind::File : Kind::Device;
    if (StartsWith(full, 4, L"GLOBALROOT")) return Kind::Unknown;
    return Kind::Device;
}

// A full path, of a file split at its last backslash and without a stream:
// a stream ("out.log::$DATA", "out.log:extra") belongs to its file and is
// compared as that file.
struct Place {
    Kind kind;
    std::wstring path;
    std::wstring folder;
    std::wstring name;
    bool stream;  // the path named one
};

std::optional<Place> PlaceOf(const std::wstring& native) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(native.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return std::nullopt;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    const Kind kind = KindOf(full);
    const std::size_t slash = full.rfind(L'\\');
    if (kind != Kind::File) return Place{kind, full, {}, {}, false};
    if (slash == std::wstring::npos) return std::nullopt;
    const std::size_t colon = full.find(L':', slash);
    if (colon != std::wstring::npos) full.resize(colon);
    return Place{kind, full, full.substr(0, slash + 1), full.substr(slash + 1), colon != std::wstring::npos};
}

// What is behind `native` (`path` as given), or a failure when a look gets
// no answer: a check that cannot be made is never passed.
Identity KnownIdentityOf(const std::wstring& native, const std::string& path) {
    const Identity identity = IdentityOf(native);
    if (identity.state == Identity::Unknown) Fail("compare", path, identity.error, Missing::IsFileNotFound);
    return identity;
}

// One file, or not, when both are there; otherwise the same name in the
// same folder.
bool MayBeOneFile(const Place& one, const std::string& first, const Place& two, const std::string& second) {
    const Identity fileOne = KnownIdentityOf(one.path, first);
    const Identity fileTwo = KnownIdentityOf(two.path, second);
    if (fileOne.state == Identity::Found && fileTwo.state == Identity::Found) return fileOne.file == fileTwo.file;
    if (!SameName(one.name, two.name)) return false;
    const Identity folderOne = KnownIdentityOf(one.folder, first);
    const Identity folderTwo = KnownIdentityOf(two.folder, second);
    // A file in a missing folder is none, and cannot be made.
    return folderOne.state == Identity::Found && folderTwo.state == Identity::Found && folderOne.file == folderTwo.file;
}

// A device's name, whichever of the two prefixes leads to it.
bool SameDevice(const std::wstring& one, const std::wstring& two) { return SameName(one.substr(4), two.substr(4)); }

// The read-only attribute belongs to the file, not to the name: it is
// cleared only on a file that is nothing but a marker this program would
// write (one link; "1" and CR LF, or nothing, in it), checked and deleted
// through one handle that nobody else may write through meanwhile. A file
// that is not deleted keeps its attribute.
void RemoveReadOnlyMarker(const std::string& path, const std::wstring& native, DWORD attributes) {
    const HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) Fail("delete", path, GetLastError(), Missing::IsFileNotFound);
    const std::unique_ptr<void, decltype(&CloseHandle)> closer(handle, &CloseHandle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) Fail("delete", path, GetLastError(), Missing::IsFileNotFound);
    char bytes[4] = {};
    DWORD got = 0;
    const bool small = info.nFileSizeHigh == 0 && info.nFileSizeLow <= 3;
    if (small && ReadFile(handle, bytes, sizeof bytes, &got, nullptr) == 0) {
        Fail("delete", path, GetLastError(), Missing::IsFileNotFound);
    }
    const std::string content(bytes, got);
    if (info.nNumberOfLinks != 1 || !small || (!content.empty() && content != "1\r\n")) {
        throw modTalmerin::Failure(kPathFileAccessError, "Cannot delete " + Named(path) +
                                                             ": the file is read-only and is no marker of this "
                                                             "program's (it has other links or other content)");
    }
    const auto setAttributes = [handle](DWORD value) {
        FILE_BASIC_INFO basic{};  // times of 0 stay as they are
        basic.FileAttributes = value == 0 ? FILE_ATTRIBUTE_NORMAL : value;
        return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
    };
    if (!setAttributes(attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
        Fail("delete", path, GetLastError(), Missing::IsFileNotFound);
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) == 0) {
        const DWORD error = GetLastError();
        setAttributes(attributes);
        Fail("delete", path, error, Missing::IsFileNotFound);
    }
}

class WindowsFileSystem : public FileSystem {
public:
    void Replace(const std::string& path, const std::string& text) override {
        WriteFile("write", path, text, CREATE_ALWAYS);
    }

    void Append(const std::string& path, const std::string& text) override {
        WriteFile("append to", path, text, OPEN_ALWAYS);
    }

    std::uint64_t Length(const std::string& path) override {
        WIN32_FILE_ATTRIBUTE_DATA info{};
        if (GetFileAttributesExW(Native("get the length of", path).c_str(), GetFileExInfoStandard, &info) == 0) {
            Fail("get the length of", path, GetLastError(), Missing::IsFileNotFound);
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            Fail("get the length of", path, ERROR_DIRECTORY, Missing::IsFileNotFound);
        }
        return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }

    void Remove(const std::string& path) override {
        const std::wstring native = Native("delete", path);
        RefuseReadOnly("delete", path, native);
        if (DeleteFileW(native.c_str()) == 0) {
            Fail("delete", path, FolderInTheWay(GetLastError(), native), Missing::IsFileNotFound);
        }
    }

    std::string Read(const std::string& path) override {
        OpenFile file("read", path, Native("read", path), GENERIC_READ, OPEN_EXISTING, Missing::IsFileNotFound);
        const std::string bytes = file.ReadAll();
        file.Close();
        return FromCodePage(bytes);
    }

    std::unique_ptr<FileReader> OpenReader(const std::string& path, FifoOpen) override {
        return std::make_unique<WindowsFileReader>(path);
    }

    std::unique_ptr<StagedFile> Stage(const std::string& path) override {
        return std::make_unique<WindowsStagedFile>(path);
    }

    // A device (never opened, as in SameFile) or a stream is no plain file.
    bool Stageable(const std::string& path) override {
        if (!IsWellFormedUtf8(path)) return false;
        const std::wstring native = Wide(path);
        const std::optional<Place> place = PlaceOf(native);
        if (!place || place->kind != Kind::File || place->stream) return false;
        const HANDLE handle =
            CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool plain = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
                           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                           info.nNumberOfLinks == 1;
        CloseHandle(handle);
        return plain;
    }

    bool Exists(const std::string& path) override {
        if (GetFileAttributesW(Native("look for", path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        Fail("look for", path, error, Missing::IsFileNotFound);
    }

    void RemoveOwnFile(const std::string& path) override {
        const std::wstring native = Native("delete", path);
        const DWORD attributes = GetFileAttributesW(native.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            RemoveReadOnlyMarker(path, native, attributes);
        } else if (DeleteFileW(native.c_str()) == 0) {
            Fail("delete", path, FolderInTheWay(GetLastError(), native), Missing::IsFileNotFound);
        }
    }

    bool SameFile(const std::string& first, const std::string& second) override {
        const Place one = ComparablePlace(first);
        const Place two = ComparablePlace(second);
        if (one.kind == Kind::Device || two.kind == Kind::Device) {
            return one.kind == two.kind && SameDevice(one.path, two.path);
        }
        return MayBeOneFile(one, first, two, second);
    }

private:
    // Where `path` leads, or a failure when that cannot be told without an
    // open: a name that is no text, one with no folder, "\\?\GLOBALROOT\...".
    static Place ComparablePlace(const std::string& path) {
        if (!IsWellFormedUtf8(path)) Fail("compare", path, ERROR_NO_UNICODE_TRANSLATION, Missing::IsFileNotFound);
        const std::optional<Place> place = PlaceOf(Wide(path));
        if (!place) Fail("compare", path, ERROR_INVALID_NAME, Missing::IsFileNotFound);
        if (place->kind == Kind::Unknown) Fail("compare", path, ERROR_NOT_SUPPORTED, Missing::IsFileNotFound);
        return *place;
    }
};

}  // namespace

FileSystem& SystemFileSystem() {
    static WindowsFileSystem files;
    return files;
}

}  // namespace platform
