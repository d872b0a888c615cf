#pragma once

#include <cstddef>
#include <string>

#include "platform/file_system.h"

namespace platform {

// The reading of a file piece by piece, the same on every system; a system's
// reader gives only the bytes. A piece ends after its last line feed, which
// is a character of its own in every code page, so that no character is cut
// in two; a piece without one leaves an unfinished UTF-8 character to the
// next. What is read past the end of a piece waits for the next one, so the
// file is read once, in order. A read that fails leaves the text as it was
// and loses nothing of the file.
// Where a piece of `count` bytes ends that leaves no character cut: after
// its last line feed among its last `lookBack` bytes, else before a UTF-8
// character begun in its last three and not finished there. 0 when nothing
// of it is whole.
std::size_t WholePieceLength(const char* bytes, std::size_t count, std::size_t lookBack);

class PieceReader : public FileReader {
public:
    void ReadPiece(std::size_t pieceBytes, std::string& text) final;
    std::size_t ReadRawPiece(char* bytes, std::size_t room) final;

protected:
    // Fills `bytes` from `done` up to `count`; fewer only at the end of the
    // file, which it then reports. `done` tells how far it came, a failure
    // included.
    virtual bool ReadInto(char* bytes, std::size_t count, std::size_t& done) = 0;

private:
    std::string waiting_;  // read from the file, not yet handed out
};

}  // namespace platform
