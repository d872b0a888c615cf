#include "standin/text.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

// varchar text and its bytes in code page 1252, both ways.
TEST(CodePage1252, CharactersAndTheirBytes) {
    struct Case {
        std::string text;   // UTF-8
        std::string bytes;  // 1252
        std::string back;   // the text the bytes read as
    } cases[] = {
        {"plain", "plain", "plain"},
        {"\u20AC \u0160 \u201Cx\u201D \u00E9", "\x80 \x8A \x93x\x94 \xE9", "\u20AC \u0160 \u201Cx\u201D \u00E9"},
        {"\u0394\u4E2D\U0001F600", "???", "???"},      // not in the code page: one "?" each
        {"a\xED\xA0\x80z", "a?z", "a?z"},              // a lone surrogate, as UTF-16 decoding leaves it
        {"a\xFFz", "a?z", "a?z"},                      // a byte that is no UTF-8
        {"\u0081\u009D", "\x81\x9D", "\u0081\u009D"},  // the bytes 1252 leaves free
        {std::string("n\0l", 3), std::string("n\0l", 3), std::string("n\0l", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8ToCp1252(c.text), c.bytes);
        EXPECT_EQ(Cp1252ToUtf8(c.bytes), c.back);
        EXPECT_EQ(AsVarchar(c.text), c.back);
    }
    const std::string longText(10000, '\xE9');  // past iconv's buffer, all bytes no UTF-8
    EXPECT_EQ(Utf8ToCp1252(longText), std::string(10000, '?'));
    EXPECT_EQ(Cp1252ToUtf8(std::string(5000, '\x80')).size(), 15000u);
}

}  // namespace
}  // namespace standin
