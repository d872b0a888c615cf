#include "standin/sql/lexer.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

TEST(Lexer, QuotesBracketsCommentsAndKeywords) {
    const std::vector<Token> t =
        Tokenize("SeLeCt N'it''s' , [a]]b] /* x /* nested */ y */ -- rest\n\"q\"\"d\" master..t @@SPID 10.5");
    ASSERT_EQ(t.size(), 11u);
    EXPECT_EQ(t[0].kind, TokenKind::Word);
    EXPECT_EQ(t[1].kind, TokenKind::String);
    EXPECT_TRUE(t[1].national);
    EXPECT_EQ(t[1].text, "it's");
    EXPECT_EQ(t[3].kind, TokenKind::QuotedName);
    EXPECT_EQ(t[3].text, "a]b");
    EXPECT_EQ(t[4].text, "q\"d");
    EXPECT_EQ(t[4].line, 2);
    EXPECT_EQ(t[5].text, "master");
    EXPECT_EQ(t[6].text, "..");
    EXPECT_EQ(t[8].kind, TokenKind::Variable);
    EXPECT_EQ(t[9].kind, TokenKind::Number);
    EXPECT_EQ(t[9].text, "10.5");
    EXPECT_EQ(t[10].kind, TokenKind::End);
    EXPECT_TRUE(IsReservedKeyword("from"));
    EXPECT_FALSE(IsReservedKeyword("sysdatabases"));
}

// Block comments nest over lines, a "--" inside one hides nothing, and the
// marks inside literals and line comments are text: each token keeps the
// line of the batch it stands on.
TEST(Lexer, NestedCommentsOverLinesKeepEachTokensLine) {
    const std::vector<Token> t = Tokenize(
        "select /* a /* b\n*/ c\n-- */ 1\n"
        "print '/*' -- */ x\n"
        "print N'it''s\n*/'");
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[1].text, "1");
    EXPECT_EQ(t[1].line, 3);
    EXPECT_EQ(t[3].text, "/*");
    EXPECT_EQ(t[3].line, 4);
    EXPECT_EQ(t[4].line, 5);
    EXPECT_EQ(t[5].text, "it's\n*/");
    EXPECT_EQ(t[5].line, 5);
    EXPECT_EQ(t[6].kind, TokenKind::End);
    try {
        Tokenize("select 1\n/* a /* b */ c\n");
        ADD_FAILURE() << "an unclosed outer comment";
    } catch (const LexError& e) {
        EXPECT_EQ(e.number, 113);
        EXPECT_EQ(e.line, 2);
    }
}

TEST(Lexer, UnclosedPiecesAreErrors) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {{"select 'abc", 105}, {"select [abc", 105}, {"select 1 /* /* */", 113}};
    for (const Case& c : cases) {
        try {
            Tokenize(c.text);
            ADD_FAILURE() << c.text;
        } catch (const LexError& e) {
            EXPECT_EQ(e.number, c.number) << c.text;
        }
    }
}

// An identifier of more than 128 UTF-16 units, bracketed, quoted or bare, is
// refused with the server's error 103 and its first 128 units; one of 128
// units passes, a string literal of any length too.
TEST(Lexer, IdentifierOverTheLongestIsError103) {
    const std::string face = "\xF0\x9F\x98\x80";  // two units
    std::string faces;
    for (int i = 0; i < 64; ++i) faces += face;
    struct Case {
        std::string text;
        std::string start;  // empty: it passes
    } cases[] = {
        {"create database [" + std::string(128, 'd') + "]", ""},
        {"create database [" + std::string(129, 'd') + "]", std::string(128, 'd')},
        {"select 1 as \"" + std::string(130, 'q') + "\"", std::string(128, 'q')},
        {"select 1 from\n" + std::string(129, 'w'), std::string(128, 'w')},
        {"select [" + faces + "]", ""},
        {"select [a" + faces + "]", "a" + faces.substr(0, std::size_t{63} * 4)},
        {"select '" + std::string(300, 's') + "'", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Tokenize(c.text);
            EXPECT_EQ(c.start, "");
        } catch (const LexError& e) {
            EXPECT_EQ(e.number, 103);
            EXPECT_EQ(e.state, 4);
            EXPECT_EQ(e.line, c.text.find('\n') == std::string::npos ? 1 : 2);
            EXPECT_EQ(e.message,
                      "The identifier that starts with '" + c.start + "' is too long. Maximum length is 128.");
        }
    }
}

}  // namespace
}  // namespace standin
