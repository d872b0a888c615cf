#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace isqlw {

// What keeps a batch from the server besides its length. A batch with a
// flaw is not kept, not sent.
enum class Flaw {
    None,
    NotText,   // bytes that are no text in the script's encoding
    NulByte,   // a NUL byte, which no script text holds: the script ends there
    NoMemory,  // more text than the process can hold
    BadCount,  // its GO line's count is not a whole number from 1 to 2147483647
};

// A piece of the script up to a GO line, or up to the end.
struct Batch {
    std::string text;       // its bytes as the script holds them, line ends and all
    int lines = 0;          // how many lines it has
    bool blank = true;      // nothing but blanks and line ends: not sent
    bool tooLarge = false;  // longer than the server takes: not kept, not sent
    Flaw flaw = Flaw::None;
    int flawLine = 0;  // the line of the batch, from 1, where the flaw was found (its GO line: lines + 1)
    long count = 1;    // how many times it runs: the count of its GO line
};

// Cuts a script into batches at its GO lines, reading it piece by piece:
// what it holds is one piece and the batch being read.
//
// A GO line holds, after blanks (spaces, tabs, CRs), GO in any letter case,
// then optionally blanks and a count, then optionally blanks and a "--"
// comment, and nothing else; GO followed by blanks and anything else is a GO
// line whose count is refused (Flaw::BadCount), and GO followed by any other
// character (GOTO) is text. A line is a GO line only where it starts outside
// a block comment (which nests), a string literal and a delimited identifier
// ([...] and "..."); a "--" comment runs to its line's end. Lines end at LF;
// the last may end without one. A batch's text is its bytes as the script
// holds them, each line with its own line end (LF, CR LF), up to the GO line
// or the end; the GO line is no part of it, and its length, in UTF-16 as it
// goes to the server, is that of this text. The last batch holds what
// follows the last GO line and may be empty.
class BatchReader {
public:
    // `readPiece` appends the next piece of the script, whole characters of
    // UTF-8, to its argument, and nothing once the script has ended; a byte
    // 0xFF, which UTF-8 never holds, stands where the script holds bytes that
    // are no text. A batch longer than `largestBatchBytes` in UTF-16 comes
    // with `tooLarge` set and no text; one with a flaw without its text. The
    // batch with a NUL byte is the last: the script is not read past it.
    BatchReader(std::function<void(std::string&)> readPiece, std::size_t largestBatchBytes);

    // The next batch; false once the last one has been given.
    bool Next(Batch& batch);

private:
    // Where a line that starts outside comments, literals and identifiers
    // stands on the way to being a GO line; Text once it cannot be one.
    enum class Line { Lead, G, O, ODash, AfterGo, Count, AfterCount, Dash, Comment, BadCount, Text };
    // Where the script's text stands between lines and pieces: in plain
    // text (after a "-" or a "/" that may begin a comment), in a line
    // comment, a string literal, a "..." or [...] identifier (after a "]"
    // that may be doubled), or a block comment (after a "/" or "*" that may
    // open or close one).
    enum class Code {
        Plain,
        PlainDash,
        PlainSlash,
        LineComment,
        Literal,
        Quoted,
        Bracket,
        BracketEnd,
        Block,
        BlockSlash,
        BlockStar
    };

    bool FillInput();
    void Take(Batch& batch, std::size_t end);
    void Hold(Batch& batch, std::size_t upTo);
    void Check(Batch& batch, std::size_t end);
    void SetFlaw(Batch& batch, Flaw flaw);
    void Drop(Batch& batch);
    const char* Follow(const char* p, const char* stop);
    void Scan(const char* p, const char* stop);
    bool EndLine(Batch& batch, bool lineFeed);

    std::function<void(std::string&)> readPiece_;
    std::size_t largestUnits_;
    std::string input_;
    std::size_t next_ = 0;      // first byte of input_ not yet taken
    std::size_t held_ = 0;      // first byte of input_ taken but not yet in the batch's text
    bool asciiPiece_ = false;   // input_ is ASCII throughout
    bool flawedPiece_ = false;  // input_ holds a NUL or a 0xFF
    bool ended_ = false;

    Code code_ = Code::Plain;
    long depth_ = 0;  // of block comments, inside one
    Line line_ = Line::Lead;
    long count_ = 1;             // of the GO line so far; -1: above the largest
    std::size_t lineStart_ = 0;  // where the current line begins in the batch's text
    std::size_t lineUnits_ = 0;  // its UTF-16 length so far
    bool lineEmpty_ = true;
    // The batch's text would pass the limit with the current line, which
    // may still be a GO line: its text is not kept, and unless it is GO the
    // batch is too large.
    bool lineOverLimit_ = false;
    bool holding_ = true;  // the batch's text is kept
    std::size_t batchUnits_ = 0;
};

}  // namespace isqlw
