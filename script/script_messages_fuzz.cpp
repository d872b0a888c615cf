// The collection's one-pass reading of the tool's output, piece by piece,
// against a direct and slow reading of the whole text by the steps of the
// collection: the same pieces, so the same verdict, for any output and any
// split of it into reads.
//
// Input: one byte giving the number of splits, that many bytes placing them,
// then the output, its bytes read as Latin-1 so that the text holds
// characters of one and of two bytes, except that byte 1 stands for "Msg".

#include <cstddef>
#include <cstdint>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t splits = data[0] % 8u;
    if (size < 1 + splits) return 0;
    Text output;
    for (std::size_t k = 1 + splits; k < size; ++k) {
        if (data[k] == 1) {
            output += U"Msg";
        } else {
            output += static_cast<char32_t>(data[k]);
        }
    }
    const std::string expected = Utf8(Messages(ScriptText(output)));

    // The reads end at whole characters, where the split bytes place them.
    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k < splits; ++k) {
        cuts.push_back(output.empty() ? 0 : data[1 + k] * output.size() / 256);
    }
    modTalmerin::ScriptMessageScanner scanner;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        if (cut < from) cut = from;
        scanner.Input() += Utf8(output.substr(from, cut - from));
        scanner.Scan(false);
        from = cut;
    }
    scanner.Input() += Utf8(output.substr(from));
    scanner.Scan(false);
    scanner.Scan(true);

    Check(scanner.Messages() == expected);
    return 0;
}
