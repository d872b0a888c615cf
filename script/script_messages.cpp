#include "script/script_messages.h"

#include <cstdint>
#include <cstring>

namespace modTalmerin {

namespace {

constexpr const char* kPieceEnd = "\r\n\r\n";

bool IsDelimiter(char c) { return c == ',' || c == '\r' || c == '\n'; }

// The first "M" or double quote in [p, end), or end. Sixteen bytes are
// compared at a time, with the compiler's vectors (SSE2, NEON).
const char* FindMOrQuote(const char* p, const char* const end) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    for (; end - p >= 16; p += 16) {
        Bytes bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        const auto hits = (bytes == 'M') | (bytes == '"');
        std::uint64_t halves[2];
        std::memcpy(halves, &hits, sizeof halves);
        // Lanes are bytes of 0 or 0xFF, in memory order (little-endian).
        if (halves[0] != 0) return p + __builtin_ctzll(halves[0]) / 8;
        if (halves[1] != 0) return p + 8 + __builtin_ctzll(halves[1]) / 8;
    }
    while (p < end && *p != 'M' && *p != '"') ++p;
    return p;
}

}  // namespace

// Outside a piece nothing of the script text is needed but where its next
// "Msg" starts, and a raw "Msg" of the output is one of the script text:
// letters are never dropped. What can move letters together is a closing
// quote, so the scan follows the quoting and looks at each closing quote; the
// commas, line ends and blanks in between need no look. A piece is read with
// every rule, byte by byte.
void ScriptMessageScanner::Scan(bool complete) {
    const std::size_t size = input_.size();
    // A "Msg" or a closing quote in the last two bytes waits for more.
    const std::size_t limit = complete ? size : (size > 2 ? size - 2 : 0);
    std::size_t i = next_;
    for (;;) {
        if (collecting_) {
            Collect(i);
            if (collecting_) break;
        } else if (i < limit) {
            Seek(i, limit);
            if (!collecting_) break;
        } else {
            break;
        }
    }
    next_ = i;
    if (complete) {
        // A "Msg" that no ">" follows: the rest is its piece.
        if (collecting_) messages_.append(piece_).append(kPieceEnd);
        collecting_ = false;
        input_.clear();
        next_ = 0;
        return;
    }
    KeepTail();
}

void ScriptMessageScanner::Seek(std::size_t& i, std::size_t limit) {
    const char* const data = input_.data();
    const std::size_t size = input_.size();
    while (i < limit) {
        const std::size_t at = static_cast<std::size_t>(FindMOrQuote(data + i, data + limit) - data);
        if (at == limit) {
            i = limit;
            return;
        }
        if (data[at] == 'M') {
            i = at;
            if (size - at >= 3 && data[at + 1] == 's' && data[at + 2] == 'g') {
                StartPiece();
                return;
            }
            ++i;
            continue;
        }
        if (field_ == Field::Quoted) {
            // The closing quote: "M" + "sg" or "Ms" + "g" around it make a "Msg".
            const std::size_t contentBegin = openQuoteKept_ ? openQuote_ + 1 : 0;
            const char after1 = at + 1 < size ? data[at + 1] : '\0';
            const char after2 = at + 2 < size ? data[at + 2] : '\0';
            if (at >= contentBegin + 1 && data[at - 1] == 'M' && after1 == 's' && after2 == 'g') {
                i = at - 1;
                StartPiece();
                return;
            }
            if (at >= contentBegin + 2 && data[at - 2] == 'M' && data[at - 1] == 's' && after1 == 'g') {
                i = at - 2;
                StartPiece();
                return;
            }
            field_ = Field::Unquoted;
            openQuoteKept_ = false;
        } else if (QuoteOpensField(at)) {
            field_ = Field::Quoted;
            openQuote_ = at;
            openQuoteKept_ = true;
        }
        i = at + 1;
    }
}

bool ScriptMessageScanner::QuoteOpensField(std::size_t at) const {
    std::size_t j = at;
    while (j > 0 && input_[j - 1] == ' ') --j;
    if (j == 0) return fieldStartsBefore_;
    return IsDelimiter(input_[j - 1]);
}

void ScriptMessageScanner::StartPiece() {
    collecting_ = true;
    piece_.clear();
}

void ScriptMessageScanner::Collect(std::size_t& i) {
    const std::size_t size = input_.size();
    for (; i < size && collecting_; ++i) {
        const char c = input_[i];
        switch (field_) {
            case Field::AfterCR:
                if (c == '\n') {
                    field_ = Field::Ended;
                    break;
                }
                [[fallthrough]];
            case Field::Ended:
                Emit(' ');
                field_ = Field::Blanks;
                [[fallthrough]];
            case Field::Blanks:
                if (c == ' ') break;
                if (c == '"') {
                    field_ = Field::Quoted;
                    openQuote_ = i;
                    openQuoteKept_ = true;
                    break;
                }
                field_ = Field::Unquoted;
                [[fallthrough]];
            case Field::Unquoted:
                if (c == ',' || c == '\n') {
                    field_ = Field::Ended;
                } else if (c == '\r') {
                    field_ = Field::AfterCR;
                } else {
                    Emit(c);
                }
                break;
            case Field::Quoted:
                if (c == '"') {
                    field_ = Field::Unquoted;
                    openQuoteKept_ = false;
                } else {
                    Emit(c);
                }
                break;
        }
    }
}

void ScriptMessageScanner::Emit(char c) {
    if (c != '>') {
        piece_ += c;
        return;
    }
    // The piece ends before the character in front of the ">", a whole
    // character however many bytes it takes.
    std::size_t end = piece_.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(piece_[end]) & 0xC0) == 0x80) --end;
    piece_.resize(end);
    messages_.append(piece_).append(kPieceEnd);
    collecting_ = false;
}

void ScriptMessageScanner::KeepTail() {
    // Two bytes before next_ stay for a "Msg" that a closing quote joins.
    const std::size_t cut = next_ > 2 ? next_ - 2 : 0;
    if (cut == 0) return;
    std::size_t j = cut;
    while (j > 0 && input_[j - 1] == ' ') --j;
    if (j > 0) fieldStartsBefore_ = IsDelimiter(input_[j - 1]);
    if (openQuoteKept_) {
        if (openQuote_ < cut) {
            openQuoteKept_ = false;
        } else {
            openQuote_ -= cut;
        }
    }
    input_.erase(0, cut);
    next_ -= cut;
}

}  // namespace modTalmerin
