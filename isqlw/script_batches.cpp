#include "isqlw/script_batches.h"

#include <cstring>
#include <new>
#include <utility>

namespace isqlw {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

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
    batchUnits_ = 0;
    lineStart_ = 0;
    holding_ = true;
    for (;;) {
        if (next_ == input_.size() && !FillInput()) {
            // A last line without its line end still counts.
            if (!lineEmpty_ && EndLine(batch)) return true;
            ended_ = true;
            return true;
        }
        const std::size_t lineFeed = input_.find('\n', next_);
        Take(batch, lineFeed == std::string::npos ? input_.size() : lineFeed);
        if (ended_) return true;  // at a NUL byte
        if (lineFeed == std::string::npos) continue;
        ++next_;  // the line feed
        if (EndLine(batch)) return true;
    }
}

bool BatchReader::FillInput() {
    input_.clear();
    next_ = 0;
    readPiece_(input_);
    // Looked for once a piece: most pieces hold neither.
    flawedPiece_ = std::memchr(input_.data(), '\0', input_.size()) != nullptr ||
                   std::memchr(input_.data(), 0xFF, input_.size()) != nullptr;
    return !input_.empty();
}

// Adds input_[next_, end) to the current line.
void BatchReader::Take(Batch& batch, std::size_t end) {
    if (end == next_) return;
    lineEmpty_ = false;
    if (flawedPiece_) {
        Check(batch, end);
        if (ended_) return;
    }
    Follow(next_, end);
    lineUnits_ += Utf16Units(input_.data() + next_, end - next_);
    lineEndsInCr_ = input_[end - 1] == '\r';
    // What the line adds at the least, once it ends and is not GO: its
    // units and the line feed, without the CR of a CR LF.
    if (!batch.tooLarge && batchUnits_ + lineUnits_ - static_cast<std::size_t>(lineEndsInCr_) + 1 > largestUnits_) {
        if (line_ == Line::Text) {
            batch.tooLarge = true;
            Drop(batch);
        } else if (!lineOverLimit_) {
            lineOverLimit_ = true;
            if (holding_) batch.text.resize(lineStart_);
        }
    }
    if (holding_ && !lineOverLimit_) {
        try {
            batch.text.append(input_, next_, end - next_);
        } catch (const std::bad_alloc&) {
            SetFlaw(batch, Flaw::NoMemory);
        }
    }
    next_ = end;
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

// Follows the bytes of a line as far as they may still make a GO line.
void BatchReader::Follow(std::size_t begin, std::size_t end) {
    const char* p = input_.data() + begin;
    const char* const stop = input_.data() + end;
    while (p < stop && line_ != Line::Text) {
        const char c = *p++;
        switch (line_) {
            case Line::Lead:
                if (IsBlank(c)) {
                    while (p < stop && IsBlank(*p)) ++p;
                } else {
                    line_ = (c == 'g' || c == 'G') ? Line::G : Line::Text;
                }
                break;
            case Line::G: line_ = (c == 'o' || c == 'O') ? Line::O : Line::Text; break;
            case Line::O:
            case Line::Trail:
                line_ = IsBlank(c) ? Line::Trail : Line::Text;
                while (line_ == Line::Trail && p < stop && IsBlank(*p)) ++p;
                break;
            case Line::Text: break;
        }
    }
}

// Ends the current line: true when it was a GO line, which ends the batch.
bool BatchReader::EndLine(Batch& batch) {
    const Line line = line_;
    const std::size_t units = lineUnits_ - static_cast<std::size_t>(lineEndsInCr_);
    const bool endsInCr = lineEndsInCr_;
    const bool overLimit = lineOverLimit_;
    line_ = Line::Lead;
    lineEmpty_ = true;
    lineUnits_ = 0;
    lineEndsInCr_ = false;
    lineOverLimit_ = false;
    if (line == Line::O || line == Line::Trail) {
        if (holding_) batch.text.resize(lineStart_);
        return true;
    }
    if (overLimit && !batch.tooLarge) {
        batch.tooLarge = true;
        Drop(batch);
    }
    if (holding_) {
        if (endsInCr) batch.text.pop_back();
        try {
            batch.text += '\n';
        } catch (const std::bad_alloc&) {
            SetFlaw(batch, Flaw::NoMemory);
        }
        lineStart_ = batch.text.size();
    }
    batchUnits_ += units + 1;
    ++batch.lines;
    if (line != Line::Lead) batch.blank = false;
    return false;
}

}  // namespace isqlw
