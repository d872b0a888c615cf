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
    // Space that one read of the output is written into and scanned in
    // place. A room may be written again once its scan is done, so that
    // the next read can fill one room while the scan goes through another.
    class Room {
    public:
        // Space for the next `bytes` of the output, not filled: write them
        // there, whole characters, then Scan the room.
        char* Space(std::size_t bytes);
        // The next Scan finds its bytes `offset` bytes into the space, not at
        // its start; what lies before them may be written over.
        void BeginAt(std::size_t offset) { begin_ = offset; }

    private:
        friend class ScriptMessageScanner;
        // The bytes a scan keeps of the room before go in front of the
        // scanned bytes, so that the held bytes lie together.
        std::string bytes_;
        std::size_t begin_ = 0;
    };

    // `fromCodePage` turns the output's bytes past ASCII into UTF-8; its
    // ASCII is the same in every code page and is read as it is.
    explicit ScriptMessageScanner(std::function<std::string(const std::string&)> fromCodePage);
    // Scans the `added` bytes written into the room's space; `complete` once
    // the output has ended.
    void Scan(Room& room, std::size_t added, bool complete);
    // The pieces found, each followed by CR LF CR LF; empty when none.
    const std::string& Messages() const { return messages_; }

private:
    // How many bytes of one room a scan keeps for the next: two that a
    // closing quote can join to a "Msg", and two it waits for.
    static constexpr std::size_t kKept = 4;

    enum class Field { Ended, Blanks, Unquoted, Quoted, AfterCR };

    std::size_t Limit(bool complete) const;
    void Seek(std::size_t& i, bool complete);
    bool StartsPieceAt(std::size_t at, std::size_t& start, bool& quoted, bool opensField) const;
    void Convert(std::size_t from);
    void StartPiece();
    void Collect(std::size_t& i);
    void Emit(char c);
    bool QuoteOpensField(std::size_t at) const;
    void KeepTail();

    std::function<std::string(const std::string&)> fromCodePage_;
    // The bytes held are data_[0, size_): the bytes kept from the room
    // before, then those of the room being scanned, whose string is room_
    // and in which data_ starts at base_.
    std::string* room_ = nullptr;
    std::size_t base_ = 0;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t checked_ = 0;  // data_[0, checked_) is known to be UTF-8
    std::size_t next_ = 0;     // first byte of data_ not yet scanned
    // Between scans, the size_ bytes kept for the next room.
    char kept_[kKept] = {};

    // Where the reading of fields stands at next_. While no piece is being
    // collected only the quoting is followed; a piece is read byte by byte.
    Field field_ = Field::Unquoted;
    bool fieldStartsBefore_ = true;  // a quote at data_[0] after only blanks opens a field

    bool collecting_ = false;
    std::string piece_;
    std::string messages_;
};

}  // namespace modTalmerin
