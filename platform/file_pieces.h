#pragma once

#include <cstddef>
#include <string>

// The rules by which a file is read piece by piece, the same on every
// system: how a piece ends, and its conversion from the code page.

namespace platform {

// How many of the bytes read from `start` of `text` on make the piece, when
// `pieceBytes` were asked for. A piece ends after its last line feed, which
// is a character of its own in every code page, so that no character is cut
// in two; a piece without one leaves an unfinished UTF-8 character to the
// next. A short read is the end of the file and is kept whole.
std::size_t PieceLength(const std::string& text, std::size_t start, std::size_t pieceBytes);

// Cuts `text` back to `start` + `length` and converts that piece from the
// code page in place. On a failed conversion the piece is taken off again.
void KeepPiece(std::string& text, std::size_t start, std::size_t length);

}  // namespace platform
