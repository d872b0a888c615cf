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
};

// A piece of the script up to a line holding only GO, or up to the end.
struct Batch {
    std::string text;       // its lines, each ending in "\n"
    int lines = 0;          // how many lines it has
    bool blank = true;      // nothing but blanks and empty lines: not sent
    bool tooLarge = false;  // longer than the server takes: not kept, not sent
    Flaw flaw = Flaw::None;
    int flawLine = 0;  // the line of the batch, from 1, where the flaw was found
};

// Cuts a script into batches at the lines that hold only GO (letter case
// free, blanks and tabs around it allowed), reading it piece by piece: what
// it holds is one piece and the batch being read. The last batch holds what
// follows the last GO line and may be empty. Line ends may be LF or CR LF.
// A batch's length is that of its own text as it goes to the server: its
// lines, each with one LF; the GO line and the CR of a CR LF are not part of
// it.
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
    // Where a line stands on the way to being a GO line.
    enum class Line { Lead, G, O, Trail, Text };

    bool FillInput();
    void Take(Batch& batch, std::size_t end);
    void Check(Batch& batch, std::size_t end);
    void SetFlaw(Batch& batch, Flaw flaw);
    void Drop(Batch& batch);
    void Follow(std::size_t begin, std::size_t end);
    bool EndLine(Batch& batch);

    std::function<void(std::string&)> readPiece_;
    std::size_t largestUnits_;
    std::string input_;
    std::size_t next_ = 0;      // first byte of input_ not yet taken
    bool flawedPiece_ = false;  // input_ holds a NUL or a 0xFF
    bool ended_ = false;

    Line line_ = Line::Lead;
    std::size_t lineStart_ = 0;  // where the current line begins in the batch's text
    std::size_t lineUnits_ = 0;  // its UTF-16 length so far
    bool lineEmpty_ = true;
    bool lineEndsInCr_ = false;
    // The batch's text would pass the limit with the current line, which
    // may still be a GO line: its text is not kept, and unless it is GO the
    // batch is too large.
    bool lineOverLimit_ = false;
    bool holding_ = true;  // the batch's text is kept
    std::size_t batchUnits_ = 0;
};

}  // namespace isqlw
