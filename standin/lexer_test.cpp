#include "standin/lexer.h"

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

}  // namespace
}  // namespace standin
