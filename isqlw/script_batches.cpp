#include "isqlw/script_batches.h"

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
    batchUnits_ = 0;
    lineStart_ = 0;
    for (;;) {
        if (next_ == input_.size() && !FillInput()) {
            // A last line without its line end still counts.
            if (!lineEmpty_ && EndLine(batch)) return true;
            ended_ = true;
            return true;
        }
        const std::size_t lineFeed = input_.find('\n', next_);
        if (lineFeed == std::string::npos) {
            Take(batch, input_.size());
            continue;
        }
        Take(batch, lineFeed);
        ++next_;  // the line feed
        if (EndLine(batch)) return true;
    }
}

bool BatchReader::FillInput() {
    input_.clear();
    next_ = 0;
    readPiece_(input_);
    return !input_.empty();
}

// Adds input_[next_, end) to the current line.
void BatchReader::Take(Batch& batch, std::size_t end) {
    if (end == next_) return;
    lineEmpty_ = false;
    Follow(next_, end);
    lineUnits_ += Utf16Units(input_.data() + next_, end - next_);
    if (!batch.tooLarge && batchUnits_ + lineUnits_ + 1 > largestUnits_) {
        batch.tooLarge = true;
        batch.text.clear();
        batch.text.shrink_to_fit();
    }
    if (!batch.tooLarge) batch.text.append(input_, next_, end - next_);
    next_ = end;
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
    line_ = Line::Lead;
    lineEmpty_ = true;
    std::size_t units = lineUnits_;
    lineUnits_ = 0;
    if (line == Line::O || line == Line::Trail) {
        if (!batch.tooLarge) batch.text.resize(lineStart_);
        return true;
    }
    if (!batch.tooLarge) {
        if (batch.text.size() > lineStart_ && batch.text.back() == '\r') {
            batch.text.pop_back();
            --units;
        }
        batch.text += '\n';
        lineStart_ = batch.text.size();
    }
    batchUnits_ += units + 1;
    ++batch.lines;
    if (line != Line::Lead) batch.blank = false;
    return false;
}

}  // namespace isqlw
