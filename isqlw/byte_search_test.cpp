#include "isqlw/byte_search.h"

#include <gtest/gtest.h>

#include <string>

namespace isqlw {
namespace {

const char* FindEach(const char* p, const char* stop) { return FindEachOf<'\'', '"', '[', '-', '/'>(p, stop); }
const char* Find(const char* p, const char* stop) { return FindOf<'\'', '"', '[', '-', '/'>(p, stop); }

// Over every stretch of a text of 70 bytes, with one mark or none at each
// place, before, at and after the edges of 16 bytes, the search 16 bytes at
// a time finds what the search a byte at a time finds.
TEST(ByteSearchTest, FindsWhatALookAtEachByteFinds) {
    for (const char mark : {'\'', '[', '/', '\0'}) {
        for (std::size_t at = 0; at <= 70; ++at) {
            std::string text(70, 'x');
            if (at < text.size()) text[at] = mark;
            const char* const data = text.data();
            for (std::size_t from = 0; from <= text.size(); ++from) {
                for (std::size_t to = from; to <= text.size(); ++to) {
                    const char* const each = FindEach(data + from, data + to);
                    ASSERT_EQ(Find(data + from, data + to), each)
                        << "mark " << int{mark} << " at " << at << " in [" << from << ", " << to << ")";
                    const bool found = mark != '\0' && at >= from && at < to;
                    ASSERT_EQ(each, data + (found ? at : to));
                }
            }
        }
    }
}

// The same for the first byte that is none of a few (past blanks), over
// a run of blanks of any kind.
TEST(ByteSearchTest, SkipsWhatALookAtEachByteSkips) {
    for (const char other : {'x', '\n', '\0'}) {
        for (std::size_t at = 0; at <= 70; ++at) {
            std::string text;
            for (std::size_t i = 0; i < 70; ++i) text += " \t \r"[i % 4];
            if (at < text.size()) text[at] = other;
            const char* const data = text.data();
            for (std::size_t from = 0; from <= text.size(); ++from) {
                for (std::size_t to = from; to <= text.size(); ++to) {
                    const char* const each = SkipEachOf<' ', '\t', '\r'>(data + from, data + to);
                    ASSERT_EQ((SkipOf<' ', '\t', '\r'>(data + from, data + to)), each)
                        << "other " << int{other} << " at " << at << " in [" << from << ", " << to << ")";
                    ASSERT_EQ(each, data + (at >= from && at < to ? at : to));
                }
            }
        }
    }
}

}  // namespace
}  // namespace isqlw
