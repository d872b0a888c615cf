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

}  // namespace
}  // namespace isqlw
