#include "isqlw/script_batches.h"

#include <cstring>
#include <new>
#include <utility>

#include "isqlw/byte_search.h"
#include "platform/text_encoding.h"

namespace isqlw {

namespace {

// The largest count a GO line may give.
constexpr long kLargestCount = 2147483647;

// Blanks of a GO line; a CR there is the CR of a CR LF, or stray.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// UTF-16 units of UTF-8 text: one per leading byte, two for four-byte
// characters.
std::size_t Utf16Units(const char* text, std::size_t count) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        units += static_cast<std::size_t>((byte & 0xC0) != 0x80) + static_cast<std::size_t>(byte >= 0xF0);
    }
    return units;
}

// The bytes that may change where plain text or a block comment stands.
const char* FindPlainMark(const char* p, const char* stop) { return FindOf<'\'', '"', '[', '-', '/'>(p, stop); }
const char* FindBlockMark(const char* p, const char* stop) { return FindOf<'/', '*'>(p, stop); }

// Past the blanks at `p`: the spaces of a line's indent or of a blank line
// sixteen at a time, what follows them a byte at a time.
const char* SkipBlanks(const char* p, const char* stop) {
    return SkipEachOf<' ', '\t', '\r'>(SkipOf<' '>(p, stop), stop);
}

const char* FindByte(char byte, const char* p, const char* stop) {
    const void* found = std::memchr(p, byte, static_cast<std::size_t>(stop - p));
    return found == nullptr ? stop : static_cast<const char*>(found);
}

}  // namespace

BatchReader::BatchReader(std::function<void(std::string&)> readPiece, std::size_t largestBatchBytes)
    : readPiece_(std::move(readPiece)), largestUnits_(largestBatchBytes / 2) {}

bool BatchReader::Next(Batch& batch) {
    if (ended_) return false;
    batch.text.clear();
    batch.lines = 0;
    batch.blank = true;
    batch.tooLarge = false;
    batch.flaw = Flaw::None;
    batch.flawLine = 0;
    batch.count = 1;
    batchUnits_ = 0;
    lineStart_ = 0;
    holding_ = true;
    held_ = next_;
    for (;;) {
        if (next_ == input_.size()) {
            Hold(batch, next_);  // before the piece makes room for the next
            if (!FillInput()) {
                // A last line without its line end still counts.
                if (!lineEmpty_ && EndLine(batch, false)) return true;
                ended_ = true;
                return true;
            }
        }
        const std::size_t lineFeed = input_.find('\n', next_);
        Take(batch, lineFeed == std::string::npos ? input_.size() : lineFeed);
        if (ended_) return true;  // at a NUL byte
        if (lineFeed == std::string::npos) continue;
        ++next_;  // the line feed
        if (EndLine(batch, true)) return true;
    }
}

bool BatchReader::FillInput() {
    input_.clear();
    next_ = 0;
    held_ = 0;
    readPiece_(input_);
    // Looked for once a piece: most pieces are ASCII and hold neither NUL
    // nor 0xFF.
    asciiPiece_ = platform::IsAscii(input_.data(), input_.size());
    flawedPiece_ = std::memchr(input_.data(), '\0', input_.size()) != nullptr ||
                   (!asciiPiece_ && std::memchr(input_.data(), 0xFF, input_.size()) != nullptr);
    return !input_.empty();
}

// Adds input_[next_, end) to the current line.
void BatchReader::Take(Batch& batch, std::size_t end) {
    if (end == next_) return;
    lineEmpty_ = false;
    if (flawedPiece_) {
        Hold(batch, next_);  // what came before is held before this line's flaw is told
        Check(batch, end);
        if (ended_) return;
    }
    const char* const begin = input_.data() + next_;
    const char* const stop = input_.data() + end;
    Scan(line_ == Line::Text ? begin : Follow(begin, stop), stop);
    lineUnits_ += asciiPiece_ ? end - next_ : Utf16Units(begin, end - next_);
    if (!batch.tooLarge && batchUnits_ + lineUnits_ > largestUnits_) {
        if (line_ == Line::Text) {
            batch.tooLarge = true;
            Drop(batch);
        } else if (!lineOverLimit_) {
            Hold(batch, next_);
            lineOverLimit_ = true;
            if (holding_) batch.text.resize(lineStart_);
        }
    }
    next_ = end;
}

// Adds the text read since the last call, input_[held_, upTo), to the
// batch's text, which is kept so in runs rather than line by line; nothing
// while the batch's text is not kept or the current line's is not.
void BatchReader::Hold(Batch& batch, std::size_t upTo) {
    if (holding_ && !lineOverLimit_ && held_ < upTo) {
        try {
            batch.text.append(input_, held_, upTo - held_);
        } catch (const std::bad_alloc&) {
            SetFlaw(batch, Flaw::NoMemory);
        }
    }
    held_ = next_;
}

// Looks for the bytes that keep a batch from the server in input_[next_, end).
void BatchReader::Check(Batch& batch, std::size_t end) {
    const char* const begin = input_.data() + next_;
    const std::size_t count = end - next_;
    if (std::memchr(begin, '\0', count) != nullptr) {
        // Whatever else the batch holds, the NUL is what ends the script.
        SetFlaw(batch, Flaw::NulByte);
        ++batch.lines;
        batch.blank = false;
        ended_ = true;
    } else if (batch.flaw == Flaw::None && std::memchr(begin, 0xFF, count) != nullptr) {
        SetFlaw(batch, Flaw::NotText);
    }
}

void BatchReader::SetFlaw(Batch& batch, Flaw flaw) {
    batch.flaw = flaw;
    batch.flawLine = batch.lines + 1;
    Drop(batch);
}

// The batch's text is not kept from here on.
void BatchReader::Drop(Batch& batch) {
    holding_ = false;
    batch.text.clear();
    batch.text.shrink_to_fit();
}

// Follows the bytes of a line as far as they may still make a GO line;
// returns where the line turned out to be text, or `stop`.
const char* BatchReader::Follow(const char* p, const char* stop) {
    for (; p < stop; ++p) {
        const char c = *p;
        switch (line_) {
            case Line::Lead:
                p = SkipBlanks(p, stop);
                if (p == stop) return stop;
                if (*p != 'g' && *p != 'G') {
                    line_ = Line::Text;
                    return p;
                }
                line_ = Line::G;
                break;
            case Line::G:
                if (c != 'o' && c != 'O') {
                    line_ = Line::Text;
                    return p;
                }
                line_ = Line::O;
                break;
            case Line::O:
                // GO ends at a blank or a comment; GOTO and GO; are text.
                if (c == '-') {
                    line_ = Line::ODash;
                } else if (IsBlank(c)) {
                    line_ = Line::AfterGo;
                } else {
                    line_ = Line::Text;
                    return p;
                }
                break;
            case Line::ODash:
                if (c != '-') {
                    line_ = Line::Text;
                    return p;
                }
                line_ = Line::Comment;
                break;
            case Line::AfterGo:
            case Line::Count:
            case Line::AfterCount:
                if (IsDigit(c) && line_ != Line::AfterCount) {
                    if (line_ == Line::AfterGo) count_ = 0;
                    line_ = Line::Count;
                    if (count_ >= 0) count_ = count_ * 10 + (c - '0');
                    if (count_ > kLargestCount) count_ = -1;
                } else if (c == '-') {
                    line_ = Line::Dash;
                } else if (IsBlank(c)) {
                    if (line_ == Line::Count) line_ = Line::AfterCount;
                } else {
                    line_ = Line::BadCount;
                }
                break;
            case Line::Dash: line_ = c == '-' ? Line::Comment : Line::BadCount; break;
            case Line::Comment:
            case Line::BadCount:
            case Line::Text: return stop;
        }
    }
    return stop;
}

// Follows the text of a line from `p` on through comments, literals and
// identifiers.
void BatchReader::Scan(const char* p, const char* stop) {
    while (p < stop) {
        switch (code_) {
            case Code::Plain:
                p = FindPlainMark(p, stop);
                if (p == stop) return;
                switch (*p++) {
                    case '\'': code_ = Code::Literal; break;
                    case '"': code_ = Code::Quoted; break;
                    case '[': code_ = Code::Bracket; break;
                    case '-': code_ = Code::PlainDash; break;
                    default: code_ = Code::PlainSlash; break;
                }
                break;
            case Code::PlainDash:
                code_ = *p == '-' ? Code::LineComment : Code::Plain;
                if (code_ == Code::LineComment) ++p;
                break;
            case Code::PlainSlash:
                if (*p == '*') {
                    ++p;
                    code_ = Code::Block;
                    depth_ = 1;
                } else {
                    code_ = Code::Plain;
                }
                break;
            case Code::LineComment: return;
            // A doubled quote ends the literal and opens another: the same
            // for where the text stands.
            case Code::Literal:
            case Code::Quoted:
                p = FindByte(code_ == Code::Literal ? '\'' : '"', p, stop);
                if (p == stop) return;
                ++p;
                code_ = Code::Plain;
                break;
            case Code::Bracket:
                p = FindByte(']', p, stop);
                if (p == stop) return;
                ++p;
                code_ = Code::BracketEnd;
                break;
            case Code::BracketEnd:
                code_ = *p == ']' ? Code::Bracket : Code::Plain;
                if (code_ == Code::Bracket) ++p;
                break;
            case Code::Block:
                p = FindBlockMark(p, stop);
                if (p == stop) return;
                code_ = *p++ == '/' ? Code::BlockSlash : Code::BlockStar;
                break;
            case Code::BlockSlash:
                code_ = Code::Block;
                if (*p == '*') {
                    ++p;
                    ++depth_;
                }
                break;
            case Code::BlockStar:
                code_ = Code::Block;
                if (*p == '/') {
                    ++p;
                    if (--depth_ == 0) code_ = Code::Plain;
                }
                break;
        }
    }
}

// Ends the current line: true when it was a GO line, which ends the batch.
bool BatchReader::EndLine(Batch& batch, bool lineFeed) {
    // The line's end closes a line comment and what its last byte began.
    switch (code_) {
        case Code::PlainDash:
        case Code::PlainSlash:
        case Code::LineComment:
        case Code::BracketEnd: code_ = Code::Plain; break;
        case Code::BlockSlash:
        case Code::BlockStar: code_ = Code::Block; break;
        default: break;
    }
    const Line line = line_;
    const long count = count_;
    const std::size_t units = lineUnits_ + static_cast<std::size_t>(lineFeed);
    const bool overLimit = lineOverLimit_;
    line_ = code_ == Code::Plain ? Line::Lead : Line::Text;
    count_ = 1;
    lineEmpty_ = true;
    lineUnits_ = 0;
    lineOverLimit_ = false;
    switch (line) {
        case Line::O:
        case Line::AfterGo:
        case Line::Count:
        case Line::AfterCount:
        case Line::Comment:
        case Line::Dash:
        case Line::BadCount:
            // What is held ends where the GO line begins.
            if (holding_ && !overLimit && lineStart_ > batch.text.size()) {
                Hold(batch, held_ + (lineStart_ - batch.text.size()));
            } else if (holding_) {
                batch.text.resize(lineStart_);
            }
            held_ = next_;
            if (line != Line::Dash && line != Line::BadCount && count >= 1) {
                batch.count = count;
            } else if (batch.flaw == Flaw::None) {
                SetFlaw(batch, Flaw::BadCount);
            }
            return true;
        default: break;
    }
    if (!batch.tooLarge && (overLimit || batchUnits_ + units > largestUnits_)) {
        batch.tooLarge = true;
        Drop(batch);
    }
    // Its line feed is held with it, in input_.
    if (holding_) lineStart_ = batch.text.size() + (next_ - held_);
    batchUnits_ += units;
    ++batch.lines;
    if (line != Line::Lead) batch.blank = false;
    return false;
}

}  // namespace isqlw
