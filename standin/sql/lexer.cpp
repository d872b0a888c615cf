#include "standin/sql/lexer.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "standin/text.h"

namespace standin {

namespace {

bool WordStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' || c >= 0x80;
}
bool WordChar(unsigned char c) { return WordStart(c) || (c >= '0' && c <= '9') || c == '@' || c == '$'; }
bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }

// An identifier is refused, as the server does, when its name is longer
// than the server keeps; the message shows its first 128 units.
void RefuseLongIdentifier(const Token& t) {
    if (Utf16Length(t.text) <= kLongestIdentifier) return;
    std::string start;
    size_t units = 0;
    for (size_t i = 0; i < t.text.size();) {
        size_t next = i + 1;
        while (next < t.text.size() && (static_cast<unsigned char>(t.text[next]) & 0xC0) == 0x80) ++next;
        units += Utf16Length(t.text.substr(i, next - i));
        if (units > kLongestIdentifier) break;
        start.append(t.text, i, next - i);
        i = next;
    }
    throw LexError{103,
                   "The identifier that starts with '" + start + "' is too long. Maximum length is " +
                       std::to_string(kLongestIdentifier) + ".",
                   t.line, 4};
}

}  // namespace

bool IsReservedKeyword(const std::string& word) {
    static const std::set<std::string> kWords = {
        "ADD",         "ALL",           "ALTER",      "AND",      "ANY",          "AS",
        "ASC",         "AUTHORIZATION", "BACKUP",     "BEGIN",    "BETWEEN",      "BREAK",
        "BROWSE",      "BULK",          "BY",         "CASCADE",  "CASE",         "CHECK",
        "CHECKPOINT",  "CLOSE",         "CLUSTERED",  "COALESCE", "COLLATE",      "COLUMN",
        "COMMIT",      "COMPUTE",       "CONSTRAINT", "CONTAINS", "CONTINUE",     "CONVERT",
        "CREATE",      "CROSS",         "CURRENT",    "CURSOR",   "DATABASE",     "DBCC",
        "DEALLOCATE",  "DECLARE",       "DEFAULT",    "DELETE",   "DENY",         "DESC",
        "DISTINCT",    "DISTRIBUTED",   "DOUBLE",     "DROP",     "ELSE",         "END",
        "ERRLVL",      "ESCAPE",        "EXCEPT",     "EXEC",     "EXECUTE",      "EXISTS",
        "EXIT",        "EXTERNAL",      "FETCH",      "FILE",     "FILLFACTOR",   "FOR",
        "FOREIGN",     "FREETEXT",      "FROM",       "FULL",     "FUNCTION",     "GOTO",
        "GRANT",       "GROUP",         "HAVING",     "HOLDLOCK", "IDENTITY",     "IF",
        "IN",          "INDEX",         "INNER",      "INSERT",   "INTERSECT",    "INTO",
        "IS",          "JOIN",          "KEY",        "KILL",     "LEFT",         "LIKE",
        "LINENO",      "MERGE",         "NATIONAL",   "NOCHECK",  "NONCLUSTERED", "NOT",
        "NULL",        "NULLIF",        "OF",         "OFF",      "OFFSETS",      "ON",
        "OPEN",        "OPTION",        "OR",         "ORDER",    "OUTER",        "OVER",
        "PERCENT",     "PIVOT",         "PLAN",       "PRIMARY",  "PRINT",        "PROC",
        "PROCEDURE",   "PUBLIC",        "RAISERROR",  "READ",     "RECONFIGURE",  "REFERENCES",
        "REPLICATION", "RESTORE",       "RESTRICT",   "RETURN",   "REVERT",       "REVOKE",
        "RIGHT",       "ROLLBACK",      "ROWCOUNT",   "RULE",     "SAVE",         "SCHEMA",
        "SELECT",      "SET",           "SETUSER",    "SHUTDOWN", "SOME",         "STATISTICS",
        "TABLE",       "TEXTSIZE",      "THEN",       "TO",       "TOP",          "TRAN",
        "TRANSACTION", "TRIGGER",       "TRUNCATE",   "UNION",    "UNIQUE",       "UPDATE",
        "USE",         "USER",          "VALUES",     "VARYING",  "VIEW",         "WAITFOR",
        "WHEN",        "WHERE",         "WHILE",      "WITH"};
    return kWords.count(UpperAscii(word)) > 0;
}

std::vector<Token> Tokenize(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    int line = 1;
    const size_t n = s.size();
    auto at = [&](size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(s[k]) : 0; };
    // The text up to `close`, a doubled `close` standing for one; `i` is just
    // past the opening mark and ends past the closing one.
    auto ReadEnclosed = [&](Token& t, char close) {
        while (true) {
            if (i >= n) {
                throw LexError{105, "Unclosed quotation mark after the character string '" + t.text + "'.", t.line};
            }
            if (s[i] == close) {
                ++i;
                if (at(i) != static_cast<unsigned char>(close)) return;
            }
            t.text += s[i];
            ++i;
        }
    };
    while (true) {
        // blanks and comments
        while (i < n) {
            const unsigned char c = at(i);
            if (c == '\n') {
                ++line;
                ++i;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i;
            } else if (c == '-' && at(i + 1) == '-') {
                while (i < n && s[i] != '\n') ++i;
            } else if (c == '/' && at(i + 1) == '*') {
                const int startLine = line;
                int depth = 1;
                i += 2;
                while (i < n && depth > 0) {
                    if (s[i] == '/' && at(i + 1) == '*') {
                        ++depth;
                        i += 2;
                    } else if (s[i] == '*' && at(i + 1) == '/') {
                        --depth;
                        i += 2;
                    } else {
                        if (s[i] == '\n') ++line;
                        ++i;
                    }
                }
                if (depth > 0) throw LexError{113, "Missing end comment mark '*/'.", startLine};
            } else {
                break;
            }
        }
        Token t;
        t.begin = i;
        t.line = line;
        if (i >= n) {
            t.kind = TokenKind::End;
            t.end = n;
            out.push_back(t);
            return out;
        }
        const unsigned char c = at(i);
        if ((c == 'N' || c == 'n') && at(i + 1) == '\'') {
            t.national = true;
            ++i;
        }
        if (at(i) == '\'') {
            t.kind = TokenKind::String;
            ++i;
            ReadEnclosed(t, '\'');
        } else if (c == '[' || c == '"') {
            const char close = c == '[' ? ']' : '"';
            t.kind = TokenKind::QuotedName;
            ++i;
            ReadEnclosed(t, close);
            RefuseLongIdentifier(t);
        } else if (c == '@') {
            t.kind = TokenKind::Variable;
            ++i;
            if (at(i) == '@') ++i;
            while (i < n && WordChar(at(i))) ++i;
            t.text = s.substr(t.begin, i - t.begin);
        } else if (WordStart(c)) {
            t.kind = TokenKind::Word;
            while (i < n && WordChar(at(i))) ++i;
            t.text = s.substr(t.begin, i - t.begin);
            RefuseLongIdentifier(t);
        } else if (c == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
            t.kind = TokenKind::Number;  // a binary constant
            i += 2;
            while (i < n && std::isxdigit(static_cast<unsigned char>(at(i))) != 0) ++i;
            t.text = s.substr(t.begin, i - t.begin);
        } else if (c == '$' && (Digit(at(i + 1)) || (at(i + 1) == '.' && Digit(at(i + 2))))) {
            // a money literal: a Number whose text keeps its currency sign
            t.kind = TokenKind::Number;
            ++i;
            while (i < n && (Digit(at(i)) || at(i) == '.')) ++i;
            t.text = s.substr(t.begin, i - t.begin);
        } else if (Digit(c) || (c == '.' && Digit(at(i + 1)))) {
            t.kind = TokenKind::Number;
            while (i < n && (Digit(at(i)) || at(i) == '.')) ++i;
            if ((at(i) == 'e' || at(i) == 'E') &&
                (Digit(at(i + 1)) || ((at(i + 1) == '-' || at(i + 1) == '+') && Digit(at(i + 2))))) {
                i += 2;
                while (i < n && Digit(at(i))) ++i;
            }
            t.text = s.substr(t.begin, i - t.begin);
        } else {
            t.kind = TokenKind::Symbol;
            static const char* const kTwo[] = {"<>", "<=", ">=", "!=", "!<", "!>", "..", "::", "+=", "-=", "*=", "/="};
            std::string two = s.substr(i, 2);
            bool matched = false;
            for (const char* op : kTwo) {
                if (two == op) {
                    matched = true;
                    break;
                }
            }
            t.text = matched ? two : s.substr(i, 1);
            i += t.text.size();
        }
        t.end = i;
        out.push_back(t);
    }
}

}  // namespace standin
