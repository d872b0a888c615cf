#include "script/script_messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace modTalmerin {

namespace {

constexpr const char* kPieceEnd = "\r\n\r\n";

bool IsDelimiter(char c) { return c == ',' || c == '\r' || c == '\n'; }

// The first "M" or double quote in [p, end), or end; with `orNonAscii`, the
// first byte past ASCII too. Sixteen bytes are compared at a time, with the
// compiler's vectors (SSE2, NEON).
template <bool orNonAscii>
const char* FindMOrQuote(const char* p, const char* const end) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    for (; end - p >= 16; p += 16) {
        Bytes bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        auto hits = (bytes == 'M') | (bytes == '"');
        if (orNonAscii) hits |= bytes >= 0x80;
        std::uint64_t halves[2];
        std::memcpy(halves, &hits, sizeof halves);
        // Lanes are bytes of 0 or 0xFF, in memory order (little-endian).
        if (halves[0] != 0) return p + __builtin_ctzll(halves[0]) / 8;
        if (halves[1] != 0) return p + 8 + __builtin_ctzll(halves[1]) / 8;
    }
    while (p < end && *p != 'M' && *p != '"' && !(orNonAscii && static_cast<unsigned char>(*p) >= 0x80)) ++p;
    return p;
}

bool IsAsciiByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

}  // namespace

// Outside a piece nothing of the script text is needed but where its next
// "Msg" starts, and a raw "Msg" of the output is one of the script text:
// letters are never dropped. What can move letters together is a closing
// quote, so the scan follows the quoting and looks at each closing quote; the
// commas, line ends and blanks in between need no look. A piece is read with
// every rule, byte by byte.
ScriptMessageScanner::ScriptMessageScanner(std::function<std::string(const std::string&)> fromCodePage)
    : fromCodePage_(std::move(fromCodePage)) {}

char* ScriptMessageScanner::Room(std::size_t bytes) {
    if (input_.size() < size_ + bytes) input_.resize(size_ + bytes);
    return &input_[size_];
}

void ScriptMessageScanner::Scan(std::size_t added, bool complete) {
    size_ += added;
    std::size_t i = next_;
    for (;;) {
        if (collecting_) {
            Collect(i);
            if (collecting_) break;
        } else if (i < Limit(complete)) {
            Seek(i, complete);
            if (!collecting_) break;
        } else {
            break;
        }
    }
    next_ = i;
    checked_ = std::max(checked_, next_);
    if (complete) {
        // A "Msg" that no ">" follows: the rest is its piece.
        if (collecting_) messages_.append(piece_).append(kPieceEnd);
        collecting_ = false;
        size_ = 0;
        checked_ = 0;
        next_ = 0;
        return;
    }
    KeepTail();
}

// A "Msg" or a closing quote in the last two bytes waits for more.
std::size_t ScriptMessageScanner::Limit(bool complete) const {
    if (complete) return size_;
    return size_ > 2 ? size_ - 2 : 0;
}

void ScriptMessageScanner::Seek(std::size_t& i, bool complete) {
    const char* data = input_.data();
    std::size_t size = size_;
    std::size_t limit = Limit(complete);
    while (i < limit) {
        // Bytes not yet known to be UTF-8 are looked at for what is past ASCII.
        const bool checking = i >= checked_;
        const std::size_t end = checking ? limit : std::min(limit, checked_);
        const char* const found =
            checking ? FindMOrQuote<true>(data + i, data + end) : FindMOrQuote<false>(data + i, data + end);
        const std::size_t at = static_cast<std::size_t>(found - data);
        if (at == end) {
            i = end;
            continue;
        }
        if (!IsAsciiByte(data[at])) {
            Convert(at);
            data = input_.data();
            size = size_;
            limit = Limit(complete);
            i = at;
            continue;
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

// From the first byte past ASCII on, the held bytes are converted whole: the
// ASCII before it is the same in every code page, and the output comes in
// pieces of whole characters.
void ScriptMessageScanner::Convert(std::size_t from) {
    const std::string converted = fromCodePage_(input_.substr(from, size_ - from));
    input_.replace(from, size_ - from, converted);
    size_ = from + converted.size();
    checked_ = size_;
}

void ScriptMessageScanner::StartPiece() {
    collecting_ = true;
    piece_.clear();
}

void ScriptMessageScanner::Collect(std::size_t& i) {
    for (; i < size_ && collecting_; ++i) {
        if (i >= checked_ && !IsAsciiByte(input_[i])) Convert(i);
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
    // Moved to the front, the room behind kept: it is never filled again.
    std::memmove(&input_[0], &input_[cut], size_ - cut);
    size_ -= cut;
    checked_ = checked_ > cut ? checked_ - cut : 0;
    next_ -= cut;
}

}  // namespace modTalmerin
