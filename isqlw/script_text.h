#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace isqlw {

// The script's bytes as UTF-8 text, piece by piece, as BatchReader takes
// them. A mark at the script's start tells its encoding, as the classic
// query tools read it: UTF-8's mark is dropped and the rest read as UTF-8;
// UTF-16's, in either byte order, is dropped and the rest read as UTF-16.
// Without a mark the script is in the system's code page. Bytes that are no
// text in that encoding are never passed on altered: a byte 0xFF, which
// UTF-8 never holds, stands for them, so that their batch can be refused.
class ScriptText {
public:
    // `readRaw` fills at most `room` bytes of the script as it is and returns
    // how many; 0 at the end. Its pieces end at a line feed or at a whole
    // UTF-8 character where they can (FileReader::ReadRawPiece).
    explicit ScriptText(std::function<std::size_t(char* bytes, std::size_t room)> readRaw);

    // Appends about `pieceBytes` of the script, whole characters, to `text`;
    // nothing at the end of the script.
    void ReadPiece(std::size_t pieceBytes, std::string& text);

private:
    enum class Encoding { Unknown, CodePage, Utf8, Utf16Le, Utf16Be };

    void TellEncoding(bool ended);
    void AppendCodePage(std::string& bytes, bool ended, std::string& text);
    void AppendUtf16(bool ended, std::string& text);

    std::function<std::size_t(char*, std::size_t)> readRaw_;
    Encoding encoding_ = Encoding::Unknown;
    std::string raw_;  // read, not yet handed out: a unit or a character begun
};

}  // namespace isqlw
