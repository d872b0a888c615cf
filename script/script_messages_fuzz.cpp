// The collection's one-pass reading of the tool's output, piece by piece,
// against a direct and slow reading of the whole text by the steps of the
// collection: the same pieces, so the same verdict, for any output and any
// split of it into reads.
//
// Input: one byte giving the number of splits, that many bytes placing them,
// then the output in a code page read here as Latin-1 (so that the scanner
// meets bytes past ASCII to convert), except that byte 1 stands for "Msg".
// The reads go through two rooms in turn, each written over once scanned.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "script/script_messages.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

using Text = std::u32string;  // positions count characters

// Reading as a comma-separated text: each field adds one blank and the
// field. Blanks before a field are skipped; a field ends at a comma or a line
// end (CR LF, CR, LF); one that begins with a double quote runs to the
// closing quote, which is dropped with the opening one, and goes on after it
// to the next comma or line end; a quote never closed runs to the end.
Text ScriptText(const Text& output) {
    Text script;
    std::size_t i = 0;
    const std::size_t n = output.size();
    while (i < n) {
        while (i < n && output[i] == U' ') ++i;
        script += U' ';
        if (i < n && output[i] == U'"') {
            for (++i; i < n && output[i] != U'"'; ++i) script += output[i];
            if (i < n) ++i;
        }
        for (; i < n && output[i] != U',' && output[i] != U'\r' && output[i] != U'\n'; ++i) script += output[i];
        if (i < n && output[i] == U'\r' && i + 1 < n && output[i + 1] == U'\n') ++i;
        if (i < n) ++i;  // the comma or line end
    }
    return script;
}

// 1-based search as the collection's steps use it: 0 when not found.
std::size_t Find(const Text& text, std::size_t from, const Text& what) {
    const std::size_t at = text.find(what, from - 1);
    return at == Text::npos ? 0 : at + 1;
}

// The scan: each "Msg" begins a piece that runs to two characters before the
// next ">"; the next search begins at the character before that ">". A "Msg"
// with no ">" after it takes the rest of the text and ends the scan.
Text Messages(const Text& script) {
    Text messages;
    std::size_t scan = 1;
    while (scan < script.size()) {
        const std::size_t start = Find(script, scan, U"Msg");
        if (start == 0) {
            scan = script.size();
            continue;
        }
        const std::size_t close = Find(script, start, U">");
        if (close == 0) {
            messages += script.substr(start - 1) + U"\r\n\r\n";
            break;
        }
        const std::size_t pieceEnd = close - 1;
        messages += script.substr(start - 1, pieceEnd - start) + U"\r\n\r\n";
        scan = pieceEnd;
    }
    return messages;
}

std::string Utf8(const Text& text) {
    std::string out;
    for (char32_t c : text) platform::AppendCharacter(out, c);
    return out;
}

std::string FromLatin1(const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) platform::AppendCharacter(out, b);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t splits = data[0] % 8u;
    if (size < 1 + splits) return 0;
    std::string bytes;
    for (std::size_t k = 1 + splits; k < size; ++k) {
        if (data[k] == 1) {
            bytes += "Msg";
        } else {
            bytes += static_cast<char>(data[k]);
        }
    }
    Text output;
    for (unsigned char b : bytes) output += static_cast<char32_t>(b);
    const std::string expected = Utf8(Messages(ScriptText(output)));

    // The reads end where the split bytes place them (each byte is a whole
    // character of this code page).
    modTalmerin::ScriptMessageScanner scanner(FromLatin1);
    modTalmerin::ScriptMessageScanner::Room rooms[2];
    std::size_t turn = 0;
    auto read = [&](const std::string& piece) {
        modTalmerin::ScriptMessageScanner::Room& room = rooms[turn++ % 2];
        std::memcpy(room.Space(piece.size()), piece.data(), piece.size());
        scanner.Scan(room, piece.size(), false);
        // As the next read into it would.
        std::memset(room.Space(piece.size()), 'M', piece.size());
    };
    std::size_t from = 0;
    for (std::size_t k = 0; k < splits; ++k) {
        const std::size_t cut = std::max(from, data[1 + k] * bytes.size() / 256);
        read(bytes.substr(from, cut - from));
        from = cut;
    }
    read(bytes.substr(from));
    modTalmerin::ScriptMessageScanner::Room& last = rooms[turn % 2];
    last.Space(0);
    scanner.Scan(last, 0, true);

    Check(scanner.Messages() == expected);
    return 0;
}
