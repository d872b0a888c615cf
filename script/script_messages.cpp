#include "script/script_messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "script/quote_blocks.h"

namespace modTalmerin {

namespace {

constexpr const char* kPieceEnd = "\r\n\r\n";

bool IsDelimiter(char c) { return c == ',' || c == '\r' || c == '\n'; }

bool IsAsciiByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

}  // namespace

// Outside a piece nothing of the script text is needed but where its next
// "Msg" starts, and a raw "Msg" of the output is one of the script text:
// letters are never dropped. What can move letters together is a closing
// quote right after an "M" or "Ms", so the scan follows the quoting: through
// whole blocks from their bit masks alone where it can (quote_blocks.h), and
// else quote by quote, looking at each "M" and closing quote. A piece is read
// with every rule, byte by byte.
ScriptMessageScanner::ScriptMessageScanner(std::function<std::string(const std::string&)> fromCodePage)
    : fromCodePage_(std::move(fromCodePage)) {}

char* ScriptMessageScanner::Room::Space(std::size_t bytes) {
    if (bytes_.size() < kKept + bytes) bytes_.resize(kKept + bytes);
    return &bytes_[kKept];
}

void ScriptMessageScanner::Scan(Room& room, std::size_t added, bool complete) {
    room_ = &room.bytes_;
    base_ = kKept + room.begin_ - size_;
    data_ = &room.bytes_[base_];
    std::memcpy(data_, kept_, size_);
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
    Quoting quoting{field_ == Field::Quoted, QuoteOpensField(i)};
    for (;;) {
        const std::size_t limit = Limit(complete);
        i = FollowQuoting(data_, i, limit, checked_, quoting);
        if (i >= limit) break;
        // A block that needs a look: each "M" and quote in it in turn.
        const std::size_t block = i;
        const std::size_t count = std::min<std::size_t>(limit - block, 64);
        const ByteClasses classes = Classify(data_ + block, count);
        const std::uint64_t opensAt = QuoteOpensAt(classes, quoting.opens);
        std::uint64_t marks = classes.quotes | classes.ms;
        // Bytes not yet known to be UTF-8 are looked at for what is past ASCII.
        if (checked_ < block + count) {
            const std::size_t from = checked_ > block ? checked_ - block : 0;
            marks |= classes.high & (~std::uint64_t{0} << from);
        }
        i = block + count;
        quoting.opens = QuoteOpensAfter(classes, opensAt, count);
        for (; marks != 0; marks &= marks - 1) {
            const auto k = static_cast<std::size_t>(__builtin_ctzll(marks));
            const std::size_t at = block + k;
            if (!IsAsciiByte(data_[at])) {
                Convert(at);
                i = at;
                quoting.opens = (opensAt >> k & 1) != 0;
                break;
            }
            if (StartsPieceAt(at, i, quoting.quoted, (opensAt >> k & 1) != 0)) {
                field_ = quoting.quoted ? Field::Quoted : Field::Unquoted;
                StartPiece();
                return;
            }
        }
    }
    field_ = quoting.quoted ? Field::Quoted : Field::Unquoted;
}

// Follows the "M" or quote at `at`; true when a piece starts, at `start`.
bool ScriptMessageScanner::StartsPieceAt(std::size_t at, std::size_t& start, bool& quoted, bool opensField) const {
    const char* const data = data_;
    const std::size_t size = size_;
    if (data[at] == 'M') {
        if (size - at < 3 || data[at + 1] != 's' || data[at + 2] != 'g') return false;
        start = at;
        return true;
    }
    if (quoted) {
        // The closing quote: "M" + "sg" or "Ms" + "g" around it make a "Msg".
        // Letters before it are those of the field, as its opening quote is
        // none, and the two bytes before any quote not yet scanned are held.
        const char after1 = at + 1 < size ? data[at + 1] : '\0';
        const char after2 = at + 2 < size ? data[at + 2] : '\0';
        if (at >= 1 && data[at - 1] == 'M' && after1 == 's' && after2 == 'g') {
            start = at - 1;
            return true;
        }
        if (at >= 2 && data[at - 2] == 'M' && data[at - 1] == 's' && after1 == 'g') {
            start = at - 2;
            return true;
        }
        quoted = false;
    } else if (opensField) {
        quoted = true;
    }
    return false;
}

// Whether a quote at `at` would open a field, looked at back from there.
bool ScriptMessageScanner::QuoteOpensField(std::size_t at) const {
    std::size_t j = at;
    while (j > 0 && data_[j - 1] == ' ') --j;
    if (j == 0) return fieldStartsBefore_;
    return IsDelimiter(data_[j - 1]);
}

// From the first byte past ASCII on, the held bytes are converted whole: the
// ASCII before it is the same in every code page, and the output comes in
// pieces of whole characters.
void ScriptMessageScanner::Convert(std::size_t from) {
    const std::string converted = fromCodePage_(std::string(data_ + from, size_ - from));
    room_->replace(base_ + from, size_ - from, converted);
    data_ = &(*room_)[base_];
    size_ = from + converted.size();
    checked_ = size_;
}

void ScriptMessageScanner::StartPiece() {
    collecting_ = true;
    piece_.clear();
}

void ScriptMessageScanner::Collect(std::size_t& i) {
    for (; i < size_ && collecting_; ++i) {
        if (i >= checked_ && !IsAsciiByte(data_[i])) Convert(i);
        const char c = data_[i];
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
    std::size_t j = cut;
    while (j > 0 && data_[j - 1] == ' ') --j;
    if (j > 0) fieldStartsBefore_ = IsDelimiter(data_[j - 1]);
    // Copied out, so that the room can be written again.
    size_ -= cut;
    std::memcpy(kept_, data_ + cut, size_);
    checked_ = checked_ > cut ? checked_ - cut : 0;
    next_ -= cut;
}

}  // namespace modTalmerin
