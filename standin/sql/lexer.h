// A T-SQL lexer: string literals with doubled quotes and the N prefix,
// identifiers delimited by [ ] (closing bracket doubled) or double quotes,
// -- and nested /* */ comments, numbers (money with its $), binary 0x...
// literals, @variables and operators.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace standin {

enum class TokenKind { Word, QuotedName, String, Number, Variable, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;       // identifier or string value, unquoted; symbol itself
    bool national = false;  // N'...'
    size_t begin = 0;       // byte offsets into the batch text
    size_t end = 0;
    int line = 1;
};

// A batch the lexer cannot read: an unclosed quote or comment, an
// identifier longer than the server takes.
struct LexError {
    int number;
    std::string message;
    int line;
    int state = 1;
};

// The most UTF-16 units an identifier may have.
inline constexpr size_t kLongestIdentifier = 128;

// Splits the batch s into tokens, ending with one End token. Throws LexError.
std::vector<Token> Tokenize(const std::string& s);

bool IsReservedKeyword(const std::string& word);

}  // namespace standin
