#include "isqlw/script_text.h"

#include <optional>
#include <utility>

#include "platform/text_encoding.h"
#include "platform/utf8.h"

namespace isqlw {

namespace {

// What stands for bytes that are no text.
constexpr char kNoText = '\xFF';

// The text of `bytes`, where each line that `convert` cannot read whole is
// one kNoText (its line end kept, so that lines keep their numbers).
template <typename Convert>
void AppendLines(const std::string& bytes, Convert convert, std::string& text) {
    if (std::optional<std::string> whole = convert(bytes)) {
        text += *whole;
        return;
    }
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t lineFeed = bytes.find('\n', at);
        const std::size_t end = lineFeed == std::string::npos ? bytes.size() : lineFeed + 1;
        if (std::optional<std::string> line = convert(bytes.substr(at, end - at))) {
            text += *line;
        } else {
            text += kNoText;
            if (lineFeed != std::string::npos) text += '\n';
        }
        at = end;
    }
}

std::optional<std::string> AsUtf8(const std::string& bytes) {
    if (!platform::IsWellFormedUtf8(bytes)) return std::nullopt;
    return bytes;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

ScriptText::ScriptText(std::function<std::size_t(char*, std::size_t)> readRaw) : readRaw_(std::move(readRaw)) {}

void ScriptText::ReadPiece(std::size_t pieceBytes, std::string& text) {
    const std::size_t start = text.size();
    // A piece may give no text (a lone byte of a UTF-16 unit, a lead byte
    // of a double-byte code page): read on.
    while (encoding_ == Encoding::CodePage && text.size() == start) {
        // Most scripts: read in place, after what the last piece left,
        // converted only when not ASCII.
        const std::size_t left = raw_.size();
        text.resize(start + left + pieceBytes);
        raw_.copy(&text[start], left);
        std::size_t got = 0;
        try {
            got = readRaw_(&text[start + left], pieceBytes);
        } catch (...) {
            text.resize(start);
            throw;
        }
        text.resize(start + left + got);
        raw_.clear();
        if (platform::IsAscii(text.data() + start, left + got)) return;
        std::string bytes = text.substr(start);
        text.resize(start);
        AppendCodePage(bytes, got == 0, text);
        if (got == 0) return;
    }
    if (encoding_ == Encoding::CodePage) return;
    while (text.size() == start) {
        std::string piece(pieceBytes, '\0');
        piece.resize(readRaw_(&piece[0], pieceBytes));
        const bool ended = piece.empty();
        raw_ += piece;
        if (encoding_ == Encoding::Unknown) TellEncoding(ended);
        if (encoding_ == Encoding::Unknown) continue;
        if (encoding_ == Encoding::Utf8) {
            AppendLines(raw_, AsUtf8, text);
            raw_.clear();
        } else if (encoding_ == Encoding::CodePage) {
            std::string bytes = std::move(raw_);
            raw_.clear();
            AppendCodePage(bytes, ended, text);
        } else {
            AppendUtf16(ended, text);
        }
        if (ended) return;
    }
}

// Appends the text of the code page's `bytes`. Unless the script has ended,
// a character that a piece of a line longer than a piece begins and the next
// piece ends waits in raw_ for the rest of it.
void ScriptText::AppendCodePage(std::string& bytes, bool ended, std::string& text) {
    if (!ended && !bytes.empty() && bytes.back() != '\n') {
        // A line feed is a whole character in every code page.
        const std::size_t lineFeed = bytes.rfind('\n');
        const std::size_t lineStart = lineFeed == std::string::npos ? 0 : lineFeed + 1;
        const std::size_t unfinished = platform::UnfinishedCharacterBytes(bytes.substr(lineStart));
        raw_.assign(bytes, bytes.size() - unfinished, unfinished);
        bytes.resize(bytes.size() - unfinished);
    }
    AppendLines(bytes, platform::TextFromCodePage, text);
}

// Reads the mark once the script's first three bytes, or all of a shorter
// script, are there.
void ScriptText::TellEncoding(bool ended) {
    if (raw_.size() < 3 && !ended) return;
    const auto starts = [this](const char* mark, std::size_t length) { return raw_.compare(0, length, mark) == 0; };
    if (starts("\xEF\xBB\xBF", 3)) {
        encoding_ = Encoding::Utf8;
        raw_.erase(0, 3);
    } else if (starts("\xFF\xFE", 2)) {
        encoding_ = Encoding::Utf16Le;
        raw_.erase(0, 2);
    } else if (starts("\xFE\xFF", 2)) {
        encoding_ = Encoding::Utf16Be;
        raw_.erase(0, 2);
    } else {
        encoding_ = Encoding::CodePage;
    }
}

// Decodes the whole units of raw_; a unit begun, or a high surrogate whose
// partner has not come yet, waits for the next piece. An unpaired surrogate,
// and a lone byte at the end, are no text.
void ScriptText::AppendUtf16(bool ended, std::string& text) {
    const bool little = encoding_ == Encoding::Utf16Le;
    const auto unit = [this, little](std::size_t at) {
        const auto first = static_cast<unsigned char>(raw_[at]);
        const auto second = static_cast<unsigned char>(raw_[at + 1]);
        return static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
    };
    std::size_t at = 0;
    for (; raw_.size() - at >= 2; at += 2) {
        const char16_t u = unit(at);
        if (IsHighSurrogate(u)) {
            if (raw_.size() - at < 4) {
                if (!ended) break;
                text += kNoText;
                continue;
            }
            const char16_t low = unit(at + 2);
            if (IsLowSurrogate(low)) {
                platform::AppendCharacter(text, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                at += 2;
            } else {
                text += kNoText;
            }
        } else if (IsLowSurrogate(u)) {
            text += kNoText;
        } else {
            platform::AppendCharacter(text, u);
        }
    }
    raw_.erase(0, at);
    if (ended && !raw_.empty()) {
        text += kNoText;
        raw_.clear();
    }
}

}  // namespace isqlw
