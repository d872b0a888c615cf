#include "standin/engine/table_rows.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

TableRows Numbered(int count) {
    TableRows t;
    for (int i = 1; i <= count; ++i) t.add({IntValue(i)});
    return t;
}

std::vector<int64_t> Numbers(const std::vector<std::vector<Value>>& rows) {
    std::vector<int64_t> out;
    for (const auto& r : rows) out.push_back(r[0].number);
    return out;
}

// A reader goes on after the last row it read, whatever went or came
// before it meanwhile, and a row changed in place stays where it was.
TEST(TableRows, AReaderGoesOnAfterTheLastRowItReadWhateverChanged) {
    TableRows t = Numbered(6);
    std::vector<std::vector<Value>> read;
    uint64_t last = t.readAfter(0, 2, read);
    EXPECT_EQ(t.removeIf([](const std::vector<Value>& r) { return r[0].number <= 2 || r[0].number == 4; }), 3u);
    t.add({IntValue(7)});
    for (TableRows::Row& r : t) {
        if (r.values[0].number == 3) r.values[0] = IntValue(30);
    }
    while (true) {
        const uint64_t next = t.readAfter(last, 1, read);
        if (next == last) break;
        last = next;
    }
    EXPECT_EQ(Numbers(read), (std::vector<int64_t>{1, 2, 30, 5, 6, 7}));
}

// Rows put back as they were (a rollback) do not give again the ids drawn
// since, so that a row added later does not come before a reader's place.
TEST(TableRows, RowsPutBackKeepTheIdsDrawnSinceUsed) {
    TableRows before = Numbered(2);
    TableRows now = before;
    now.add({IntValue(3)});
    std::vector<std::vector<Value>> read;
    const uint64_t last = now.readAfter(0, 3, read);
    before.drawnAlready(now);
    before.add({IntValue(4)});
    read.clear();
    before.readAfter(last, 5, read);
    EXPECT_EQ(Numbers(read), (std::vector<int64_t>{4}));
}

}  // namespace
}  // namespace standin
