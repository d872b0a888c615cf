#pragma once

#include <cstddef>
#include <string>

namespace modTalmerin {

// Picks the server messages out of the query tool's output, read piece by
// piece, in one pass and without holding the whole output.
//
// The output is read as a comma-separated text into a script text: for each
// field, one blank and the field. Blanks before a field are skipped; a field
// ends at a comma or a line end (CR LF, CR or LF), which is dropped; a field
// that begins with a double quote runs to the closing quote, commas and line
// ends included, and loses its two quotes. Nothing else is dropped: text after
// a closing quote stays with its field, and a quote never closed runs to the
// end.
//
// Each "Msg" of the script text (exact case, inside words too) begins a piece
// that ends two characters before the next ">"; the next search begins after
// that ">", so several "Msg" before one ">" make one piece. A "Msg" with no
// ">" after it takes the rest of the text as its piece. Each piece goes to the
// messages followed by two line ends.
class ScriptMessageScanner {
public:
    // Where the next piece of the output goes: append to it, then Scan.
    std::string& Input() { return input_; }
    // Scans what was appended; `complete` once the output has ended.
    void Scan(bool complete);
    // The pieces found, each followed by CR LF CR LF; empty when none.
    const std::string& Messages() const { return messages_; }

private:
    enum class Field { Ended, Blanks, Unquoted, Quoted, AfterCR };

    void Seek(std::size_t& i, std::size_t limit);
    void StartPiece();
    void Collect(std::size_t& i);
    void Emit(char c);
    bool QuoteOpensField(std::size_t at) const;
    void KeepTail();

    std::string input_;
    std::size_t next_ = 0;  // first byte of input_ not yet scanned

    // Where the reading of fields stands at next_. While no piece is being
    // collected only the quoting is followed; a piece is read byte by byte.
    Field field_ = Field::Unquoted;
    std::size_t openQuote_ = 0;      // the opening quote of the quoted field...
    bool openQuoteKept_ = false;     // ...when it is still in input_
    bool fieldStartsBefore_ = true;  // a quote at input_[0] after only blanks opens a field

    bool collecting_ = false;
    std::string piece_;
    std::string messages_;
};

}  // namespace modTalmerin
