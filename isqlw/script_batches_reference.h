// A second reading of the rule by which a script is cut into batches, for
// the tests alone: the whole script at once, line by line, each line read
// character by character with the next one in view. It knows no limit of
// length; the reader is held to it over any script, cut into any pieces.
#pragma once

#include <string>
#include <vector>

#include "isqlw/script_batches.h"

namespace isqlw::reference {

inline bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

enum class GoLine { No, Yes, BadCount };

// Whether `line` (without its line feed) is a GO line: blanks, GO in any
// case, then nothing but blanks, a count and a "--" comment; GO followed by
// a blank and anything else has a bad count. A count from 1 to 2147483647
// goes to `count`.
inline GoLine ReadGoLine(const std::string& line, long& count) {
    std::size_t at = 0;
    while (at < line.size() && Blank(line[at])) ++at;
    if (line.size() - at < 2 || (line[at] | 0x20) != 'g' || (line[at + 1] | 0x20) != 'o') return GoLine::No;
    std::string rest = line.substr(at + 2);
    if (!rest.empty() && !Blank(rest[0]) && rest.compare(0, 2, "--") != 0) return GoLine::No;
    rest = rest.substr(0, rest.find("--"));
    while (!rest.empty() && Blank(rest.back())) rest.pop_back();
    while (!rest.empty() && Blank(rest.front())) rest.erase(0, 1);
    count = 1;
    if (rest.empty()) return GoLine::Yes;
    if (rest.find_first_not_of("0123456789") != std::string::npos) return GoLine::BadCount;
    rest.erase(0, rest.find_first_not_of('0'));
    if (rest.empty() || rest.size() > 10 || std::stoll(rest) > 2147483647) return GoLine::BadCount;
    count = std::stol(rest);
    return GoLine::Yes;
}

// Where the text stands at the start of a line.
struct State {
    enum { Plain, Block, Literal, Quoted, Bracket } in = Plain;
    int depth = 0;
};

// Follows one line of text from where `s` stands.
inline void ReadText(const std::string& line, State& s) {
    const auto next = [&line](std::size_t at) { return at + 1 < line.size() ? line[at + 1] : '\n'; };
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        switch (s.in) {
            case State::Plain:
                if (c == '-' && next(at) == '-') return;  // a line comment, to the end of the line
                if (c == '/' && next(at) == '*') {
                    s = {State::Block, 1};
                    ++at;
                } else if (c == '\'') {
                    s.in = State::Literal;
                } else if (c == '"') {
                    s.in = State::Quoted;
                } else if (c == '[') {
                    s.in = State::Bracket;
                }
                break;
            case State::Block:
                if (c == '/' && next(at) == '*') {
                    ++s.depth;
                    ++at;
                } else if (c == '*' && next(at) == '/') {
                    if (--s.depth == 0) s.in = State::Plain;
                    ++at;
                }
                break;
            case State::Literal:
            case State::Quoted:
            case State::Bracket: {
                const char close = s.in == State::Literal ? '\'' : s.in == State::Quoted ? '"' : ']';
                if (c != close) break;
                if (next(at) == close) {
                    ++at;  // doubled: one of it, inside
                } else {
                    s.in = State::Plain;
                }
                break;
            }
        }
    }
}

// The batches of a whole script, as BatchReader gives them with no limit.
inline std::vector<Batch> ReadBatches(const std::string& script) {
    std::vector<Batch> batches(1);
    State state;
    for (std::size_t at = 0; at < script.size();) {
        const std::size_t lineFeed = script.find('\n', at);
        const bool ended = lineFeed != std::string::npos;
        const std::string line = script.substr(at, ended ? lineFeed - at : std::string::npos);
        at = ended ? lineFeed + 1 : script.size();
        Batch& batch = batches.back();
        const bool nul = line.find('\0') != std::string::npos;
        if (nul || (batch.flaw == Flaw::None && line.find('\xFF') != std::string::npos)) {
            batch.flaw = nul ? Flaw::NulByte : Flaw::NotText;
            batch.flawLine = batch.lines + 1;
        }
        if (nul) {
            ++batch.lines;
            batch.blank = false;
            break;  // nothing is read past a NUL
        }
        long count = 1;
        const GoLine go = state.in == State::Plain ? ReadGoLine(line, count) : GoLine::No;
        if (go != GoLine::No) {
            if (go == GoLine::Yes) {
                batch.count = count;
            } else if (batch.flaw == Flaw::None) {
                batch.flaw = Flaw::BadCount;
                batch.flawLine = batch.lines + 1;
            }
            batches.emplace_back();
            continue;
        }
        ReadText(line, state);
        batch.text += line + (ended ? "\n" : "");
        ++batch.lines;
        for (const char c : line) batch.blank = batch.blank && Blank(c);
    }
    for (Batch& batch : batches) {
        if (batch.flaw != Flaw::None) batch.text.clear();
    }
    return batches;
}

}  // namespace isqlw::reference
