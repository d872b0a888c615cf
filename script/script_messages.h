#pragma once

#include <cstddef>
#include <functional>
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
    // `fromCodePage` turns the output's bytes past ASCII into UTF-8; its
    // ASCII is the same in every code page and is read as it is.
    explicit ScriptMessageScanner(std::function<std::string(const std::string&)> fromCodePage);
    // Room for the next `bytes` of the output, after what is held: write the
    // next piece there, whole characters, then Scan.
    char* Room(std::size_t bytes);
    // Scans the `added` bytes written into the room; `complete` once the
    // output has ended.
    void Scan(std::size_t added, bool complete);
    // The pieces found, each followed by CR LF CR LF; empty when none.
    const std::string& Messages() const { return messages_; }

private:
    enum class Field { Ended, Blanks, Unquoted, Quoted, AfterCR };

    std::size_t Limit(bool complete) const;
    void Seek(std::size_t& i, bool complete);
    bool StartsPieceAt(std::size_t at, std::size_t& start);
    void Convert(std::size_t from);
    void StartPiece();
    void Collect(std::size_t& i);
    void Emit(char c);
    bool QuoteOpensField(std::size_t at) const;
    void KeepTail();

    std::function<std::string(const std::string&)> fromCodePage_;
    // The bytes held are input_[0, size_); the room behind them stays
    // between pieces, so that it is never filled again before a read.
    std::string input_;
    std::size_t size_ = 0;
    std::size_t checked_ = 0;  // input_[0, checked_) is known to be UTF-8
    std::size_t next_ = 0;     // first byte of input_ not yet scanned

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
