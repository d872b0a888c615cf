#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// How an open for reading meets a FIFO that nobody writes yet.
enum class FifoOpen {
    // It opens at once and reads as empty: a file the program waits for is
    // looked at again later, and a FIFO planted in its place holds nothing.
    // Such a file is made by the program's own query tool: on POSIX, in a
    // folder everyone may write, a reader opens it only when it belongs to
    // the caller or to the folder's owner (as links are judged there);
    // another user's file fails as permission denied, saying so.
    AtOnce,
    // It waits for a writer, so that what is written into it is read: for
    // a file the program is told to read once, such as a script.
    WaitForWriter,
};

// A file open for reading from its start, through one handle.
class FileReader {
public:
    virtual ~FileReader() = default;  // closes the file when Close was not called, ignoring failures
    // Appends to `text` the next piece: about `pieceBytes` of the file, converted from the code page,
    // ending at a whole character. Appends nothing at the end of the file.
    virtual void ReadPiece(std::size_t pieceBytes, std::string& text) = 0;
    // The next piece as the file holds it, not converted, written to `bytes`:
    // at most `room` bytes, ending at a whole character as ReadPiece's do.
    // Returns its length, 0 at the end of the file.
    virtual std::size_t ReadRawPiece(char* bytes, std::size_t room) = 0;
    // Whether ReadRawAt reads the file: a file on a disk, whose bytes stay
    // where they are, not a pipe.
    virtual bool ReadsAtPositions() { return false; }
    // The file's bytes from `offset` on, as the file holds them, written to
    // `bytes`: `count` of them, fewer only at the end of the file. Returns
    // how many. Several threads may read at once; a reader is read either
    // this way or piece by piece, never both. Throws modTalmerin::Failure
    // when the read fails, or when the reader does not ReadsAtPositions.
    virtual std::size_t ReadRawAt(char* bytes, std::size_t count, std::uint64_t offset);
    // Closes the file; throws modTalmerin::Failure when the close fails.
    virtual void Close() = 0;
};

// A file that appears whole: written, through one handle, into a new file
// made for it alone beside its path, and moved onto the path once complete.
// Whoever waits for the path never sees it half written, and nobody can put
// another file under the writes.
class StagedFile {
public:
    virtual ~StagedFile() = default;  // removes the new file unless Complete moved it, ignoring failures
    // Appends the text, converted to the code page.
    virtual void Write(const std::string& text) = 0;
    // Closes the new file and moves it onto the path, replacing what is there.
    virtual void Complete() = 0;
};

// Every file the program opens itself goes through here. Paths are Windows
// paths (see paths.h for how they are read on POSIX); texts are UTF-8 in the
// program and 8-bit text in the system's code page on disk, converted here.
// Each call opens, does its one job and closes; a reader and a staged file
// alone keep their file open from one call to the next. On POSIX a symbolic
// link that another user made in a folder everyone may write is never
// followed (see shared_folder_links_posix.h). Failures throw
// modTalmerin::Failure with a run-time file error number (53 file not found,
// 70 permission denied, 75 path/file access error, 76 path not found,
// 61 disk full, 57 device I/O error) and a description naming the OS error
// and the path.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Creates the file or empties it, then writes the text.
    virtual void Replace(const std::string& path, const std::string& text) = 0;
    // Appends the text, creating the file when missing.
    virtual void Append(const std::string& path, const std::string& text) = 0;
    // The file's length in bytes.
    virtual std::uint64_t Length(const std::string& path) = 0;
    virtual void Remove(const std::string& path) = 0;
    // The whole file, converted from the code page.
    virtual std::string Read(const std::string& path) = 0;
    // Opens the file for reading; the reader reads it piece by piece to its end.
    virtual std::unique_ptr<FileReader> OpenReader(const std::string& path, FifoOpen fifo) = 0;
    // A new file for `path`, under a name no other file has (StagingName):
    // always made new, never a file already there; on POSIX readable by its
    // owner alone until Complete.
    virtual std::unique_ptr<StagedFile> Stage(const std::string& path) = 0;
    // Whether a file staged for the path may take its place: nothing is
    // there yet, or a plain file that no other name shares (on POSIX, of
    // the program's own user). A device, a pipe, a link or a file with other
    // names is not: it is written as it is, and stays what it is. Never
    // fails: false when it cannot tell.
    virtual bool Stageable(const std::string& path) = 0;
    virtual bool Exists(const std::string& path) = 0;
    // Deletes a file of the program's own (its completion marker), which a
    // read-only attribute (on POSIX, a mode nobody may write) does not keep:
    // on Windows the attribute is cleared first, but only of a file that is
    // no more than such a marker (one link; "1" and CR LF, or nothing, in
    // it), and set again when the delete fails; any other read-only file
    // fails as one that cannot be deleted.
    virtual void RemoveOwnFile(const std::string& path) = 0;
    // Whether two paths name one file: the same file when both are there,
    // otherwise the same name (as the system compares names) in the same
    // folder; a missing folder on the way holds neither. Judged on what
    // opening each path reaches (on POSIX name by name, the folder and the
    // file's identity; on Windows the volume's serial and the file's index),
    // never on a whole path the system may resolve otherwise or not at all.
    // On Windows a device ("\\.\pipe\x", "\\.\NUL") is compared by its
    // name, never opened, and a stream of a file ("x::$DATA", "x:extra") as
    // that file. A check that cannot be made is never passed: it throws
    // modTalmerin::Failure with the reason (a folder that cannot be opened,
    // a link that is not followed, a name only an open would tell), and the
    // caller refuses.
    virtual bool SameFile(const std::string& first, const std::string& second) = 0;
};

// The machine's own files, drive letters read as the root "/" on POSIX.
FileSystem& SystemFileSystem();

}  // namespace platform
