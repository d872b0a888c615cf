#include "script/script_messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace modTalmerin {

namespace {

constexpr const char* kPieceEnd = "\r\n\r\n";

bool IsDelimiter(char c) { return c == ',' || c == '\r' || c == '\n'; }

// Of up to 64 bytes from p, bit k for byte k: in `hits` an "M" or a double
// quote, in `high` a byte past ASCII.
struct ByteClasses {
    std::uint64_t hits = 0;
    std::uint64_t high = 0;
};

ByteClasses ClassifyEach(const char* p, std::size_t count) {
    ByteClasses classes;
    for (std::size_t k = 0; k < count; ++k) {
        const auto byte = static_cast<unsigned char>(p[k]);
        if (byte == 'M' || byte == '"') classes.hits |= std::uint64_t{1} << k;
        if (byte >= 0x80) classes.high |= std::uint64_t{1} << k;
    }
    return classes;
}

// Whole blocks of 64 are compared sixteen bytes at a time where the machine
// has SSE2; the bits of a compare come out in one instruction.
ByteClasses Classify(const char* p, std::size_t count) {
#if defined(__SSE2__)
    if (count >= 64) {
        const __m128i m = _mm_set1_epi8('M');
        const __m128i quote = _mm_set1_epi8('"');
        ByteClasses classes;
        for (std::size_t k = 0; k < 4; ++k) {
            __m128i bytes;
            std::memcpy(&bytes, p + 16 * k, sizeof bytes);
            const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, m), _mm_cmpeq_epi8(bytes, quote));
            classes.hits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))} << (16 * k);
            classes.high |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(bytes))} << (16 * k);
        }
        return classes;
    }
#endif
    return ClassifyEach(p, std::min<std::size_t>(count, 64));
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
    std::size_t limit = Limit(complete);
    while (i < limit) {
        const std::size_t block = i;
        const std::size_t count = std::min<std::size_t>(limit - block, 64);
        const ByteClasses classes = Classify(data + block, count);
        std::uint64_t marks = classes.hits;
        // Bytes not yet known to be UTF-8 are looked at for what is past ASCII.
        if (checked_ < block + count) {
            const std::size_t from = checked_ > block ? checked_ - block : 0;
            marks |= classes.high & (~std::uint64_t{0} << from);
        }
        i = block + count;
        for (; marks != 0; marks &= marks - 1) {
            const std::size_t at = block + static_cast<std::size_t>(__builtin_ctzll(marks));
            if (!IsAsciiByte(data[at])) {
                Convert(at);
                data = input_.data();
                limit = Limit(complete);
                i = at;
                break;
            }
            if (StartsPieceAt(at, i)) {
                StartPiece();
                return;
            }
        }
    }
}

// Follows the "M" or quote at `at`; true when a piece starts, at `start`.
bool ScriptMessageScanner::StartsPieceAt(std::size_t at, std::size_t& start) {
    const char* const data = input_.data();
    const std::size_t size = size_;
    if (data[at] == 'M') {
        if (size - at < 3 || data[at + 1] != 's' || data[at + 2] != 'g') return false;
        start = at;
        return true;
    }
    if (field_ == Field::Quoted) {
        // The closing quote: "M" + "sg" or "Ms" + "g" around it make a "Msg".
        const std::size_t contentBegin = openQuoteKept_ ? openQuote_ + 1 : 0;
        const char after1 = at + 1 < size ? data[at + 1] : '\0';
        const char after2 = at + 2 < size ? data[at + 2] : '\0';
        if (at >= contentBegin + 1 && data[at - 1] == 'M' && after1 == 's' && after2 == 'g') {
            start = at - 1;
            return true;
        }
        if (at >= contentBegin + 2 && data[at - 2] == 'M' && data[at - 1] == 's' && after1 == 'g') {
            start = at - 2;
            return true;
        }
        field_ = Field::Unquoted;
        openQuoteKept_ = false;
    } else if (QuoteOpensField(at)) {
        field_ = Field::Quoted;
        openQuote_ = at;
        openQuoteKept_ = true;
    }
    return false;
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
