#include "standin/engine/date_functions.h"

#include <gtest/gtest.h>

#include "standin/engine/conversions.h"

namespace standin {
namespace {

Value Offset(const std::string& text) {
    return ConvertValue(TextValue(text), Column{"", SqlType::DateTimeOffset, 10, 34, 7});
}

// DATEDIFF counts the boundaries between two datetimeoffsets' instants in
// UTC, whatever their offsets; a date without one is taken as in UTC.
TEST(DateFunctions, DatediffOfOffsetsCountsBetweenTheirInstantsInUtc) {
    const struct {
        const char* part;
        Value start;
        Value end;
        int64_t expected;
    } kCases[] = {
        // the same instant, told at two offsets
        {"hour", Offset("2024-01-01 12:00 +05:00"), Offset("2024-01-01 07:00 +00:00"), 0},
        {"day", Offset("2024-01-02 01:00 +02:00"), Offset("2024-01-01 23:00 +00:00"), 0},
        // local days apart, UTC days the other way
        {"day", Offset("2024-01-01 23:30 -01:00"), Offset("2024-01-02 00:30 +01:00"), -1},
        {"minute", Offset("2024-01-01 00:00 +14:00"), Offset("2024-01-01 00:00 -14:00"), int64_t{28} * 60},
        {"year", Offset("2025-01-01 00:30 +01:00"), Offset("2025-01-01 00:30 +00:00"), 1},
        // a datetime is taken as in UTC
        {"hour", Offset("2024-01-01 12:00 +05:00"), TextValue("2024-01-01 12:00"), 5},
    };
    for (const auto& c : kCases) {
        const std::optional<Value> v = DateFunction("DATEDIFF", {TextValue(c.part), c.start, c.end});
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->number, c.expected) << c.part << " " << ValueAsText(c.start) << " to " << ValueAsText(c.end);
    }
}

}  // namespace
}  // namespace standin
