#include "standin/engine/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "standin/sql/sql_parser.h"

namespace standin {
namespace {

Column Type(const std::string& name, const std::vector<int>& numbers = {}, bool max = false) {
    return *NamedType(name, numbers, max);
}

// The value converted, as text; "error N" when SQL Server refuses it.
std::string Converted(const Value& v, const Column& to) {
    try {
        return ValueAsText(ConvertValue(v, to));
    } catch (const SqlError& e) {
        return "error " + std::to_string(e.messages[0].number);
    }
}

TEST(Conversions, IntoEachTypeAsSqlServerConverts) {
    const struct {
        Value value;
        Column to;
        const char* expected;
    } kCases[] = {
        {NumericLiteral("9007199254740993"), Type("bigint"), "9007199254740993"},
        {IntValue(3000000000), Type("int"), "error 8115"},
        {IntValue(255), Type("tinyint"), "255"},
        {IntValue(256), Type("tinyint"), "error 220"},
        {IntValue(-1), Type("tinyint"), "error 220"},
        {TextValue("12"), Type("smallint"), "12"},
        {TextValue(" 12 "), Type("int"), "12"},
        {TextValue("1.5"), Type("int"), "error 245"},
        {IntValue(32768), Type("smallint"), "error 220"},
        {TextValue("x"), Type("int"), "error 245"},
        {TextValue("3000000000"), Type("int"), "error 248"},
        {DecimalValue("2.9"), Type("int"), "2"},
        {FloatValue(std::nan("")), Type("bigint"), "error 8115"},
        {IntValue(5), Type("decimal", {10, 2}), "5.00"},
        {DecimalValue("1.005"), Type("decimal", {10, 2}), "1.01"},
        {DecimalValue("-1.005"), Type("decimal", {10, 2}), "-1.01"},
        {IntValue(1000), Type("decimal", {4, 2}), "error 8115"},
        {TextValue("abc"), Type("decimal", {4, 2}), "error 8114"},
        {NumericLiteral("99999999999999999999999999999999999999"), Type("decimal", {38, 0}),
         "99999999999999999999999999999999999999"},
        {TextValue("TRUE"), Type("bit"), "1"},
        {IntValue(7), Type("bit"), "1"},
        {TextValue("yes"), Type("bit"), "error 245"},
        {TextValue("1.5"), Type("float"), "1.5"},
        {TextValue("2024-01-02 03:04:05.123"), Type("datetime2", {3}), "2024-01-02 03:04:05.123"},
        {TextValue("2024-01-02 03:04:05.1234567"), Type("datetime2"), "2024-01-02 03:04:05.1234567"},
        {TextValue("2024-01-02T23:59:59.9999999"), Type("datetime2", {0}), "2024-01-03 00:00:00"},
        {TextValue("2024-02-30"), Type("date"), "error 241"},
        {TextValue("20240102"), Type("date"), "2024-01-02"},
        {TextValue("1752-12-31"), Type("datetime"), "error 242"},
        {TextValue("2024-01-02 15:04:05"), Type("datetime"), "Jan  2 2024  3:04PM"},
        {TextValue("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"), Type("uniqueidentifier"),
         "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {TextValue("6f9619ff-8b86-d011-b42d"), Type("uniqueidentifier"), "error 8169"},
        {TextValue("ab"), Type("varbinary", {10}), "error 257"},
        {DecimalValue("5.00"), Type("nvarchar", {10}), "5.00"},
        {TextValue("ab"), Type("char", {4}), "ab  "},
    };
    for (const auto& c : kCases) EXPECT_EQ(Converted(c.value, c.to), c.expected) << ValueAsText(c.value);
}

// money and smallmoney at their edges and beyond, from and to text, whole
// numbers and decimals; time and datetimeoffset from and to text and the
// other dates.
TEST(Conversions, MoneyTimeAndOffsetsConvertAsSqlServerConverts) {
    const Value offset = ConvertValue(TextValue("2024-01-02 23:30:00.1234567 -05:30"), Type("datetimeoffset"));
    const struct {
        Value value;
        Column to;
        const char* expected;
    } kCases[] = {
        {TextValue("922337203685477.5807"), Type("money"), "922337203685477.58"},
        {TextValue("922337203685477.5808"), Type("money"), "error 8115"},
        {NumericLiteral("-922337203685477.5808"), Type("money"), "-922337203685477.58"},
        {NumericLiteral("-922337203685477.5809"), Type("money"), "error 8115"},
        {DecimalValue("214748.3647"), Type("smallmoney"), "214748.36"},
        {DecimalValue("-214748.3648"), Type("smallmoney"), "-214748.36"},
        {DecimalValue("214748.3648"), Type("smallmoney"), "error 8115"},
        {IntValue(922337203685478), Type("money"), "error 8115"},
        {TextValue(" $1,234.5 "), Type("money"), "1234.50"},
        {TextValue("-$0.005"), Type("money"), "-0.01"},
        {TextValue("12x"), Type("money"), "error 235"},
        {TextValue("$"), Type("money"), "error 235"},
        {DecimalValue("1.23456"), Type("money"), "1.23"},
        {MoneyValue(25000), Type("int"), "3"},    // money rounds to a whole number
        {MoneyValue(-25000), Type("int"), "-3"},  // where a decimal is cut
        {MoneyValue(12345), Type("decimal", {10, 2}), "1.23"},
        {MoneyValue(12355), Type("decimal", {10, 4}), "1.2355"},
        {MoneyValue(12355), Type("float"), "1.2355"},
        {MoneyValue(-5), Type("varchar", {10}), "0.00"},
        {MoneyValue(3'000'000'000'000), Type("smallmoney"), "error 8115"},
        {DateTimeValue(ValueKind::DateTime, 0, 0), Type("money"), "error 206"},
        {TextValue("12:34:56.1234567"), Type("time"), "12:34:56.1234567"},
        {TextValue("23:59:59.9999999"), Type("time", {0}), "00:00:00"},
        {TextValue("2024-01-02 12:34:56.5"), Type("time", {1}), "12:34:56.5"},
        {TextValue("12:60"), Type("time"), "error 241"},
        {ConvertValue(TextValue("12:34:56"), Type("time")), Type("datetime2", {0}), "1900-01-01 12:34:56"},
        {ConvertValue(TextValue("12:34:56"), Type("time")), Type("date"), "error 206"},
        {ConvertValue(TextValue("2024-01-02"), Type("date")), Type("time"), "error 206"},
        {offset, Type("nvarchar", {40}), "2024-01-02 23:30:00.1234567 -05:30"},
        {offset, Type("datetime2", {0}), "2024-01-02 23:30:00"},
        {offset, Type("time", {3}), "23:30:00.123"},
        {offset, Type("datetimeoffset", {0}), "2024-01-02 23:30:00 -05:30"},
        {TextValue("2024-01-02 12:34:56"), Type("datetimeoffset", {0}), "2024-01-02 12:34:56 +00:00"},
        {TextValue("2024-01-02T12:34:56Z"), Type("datetimeoffset", {0}), "2024-01-02 12:34:56 +00:00"},
        {TextValue("2024-01-02 12:34 +14:01"), Type("datetimeoffset"), "error 241"},
        {TextValue("9999-12-31 23:00 -01:00"), Type("datetimeoffset", {0}), "error 241"},
        {TextValue("0001-01-01 00:00 +00:01"), Type("datetimeoffset", {0}), "error 241"},
        {TextValue("0001-01-01 00:01 +00:01"), Type("datetimeoffset", {0}), "0001-01-01 00:01:00 +00:01"},
        {TextValue("2024-01-02 12:34 +01:00"), Type("datetime"), "error 241"},
        {IntValue(1), Type("xml"), "error 206"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Converted(c.value, c.to), c.expected) << ValueAsText(c.value);
}

TEST(Conversions, MoneyKeepsItsTypeInArithmeticAndComparesByValue) {
    const Value m = MoneyValue(125000);  // 12.5
    const std::optional<Value> doubled = NumericArithmetic('*', m, IntValue(2));
    ASSERT_TRUE(doubled.has_value());
    EXPECT_EQ(doubled->kind, ValueKind::Money);
    EXPECT_EQ(doubled->number, 250000);
    EXPECT_EQ(NumericArithmetic('/', m, MoneyValue(30000))->number, 41667);  // 4.1667, four places
    EXPECT_EQ(NumericArithmetic('+', m, DecimalValue("0.125"))->kind, ValueKind::Decimal);
    EXPECT_EQ(NumericArithmetic('+', m, FloatValue(0.5))->kind, ValueKind::Float);
    try {
        NumericArithmetic('*', MoneyValue(std::numeric_limits<int64_t>::max()), IntValue(2));
        ADD_FAILURE() << "no overflow";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.messages[0].number, 8115);
        EXPECT_EQ(e.messages[0].text, "Arithmetic overflow error converting expression to data type money.");
    }
    EXPECT_EQ(CompareTyped(m, DecimalValue("12.50")), 0);
    EXPECT_EQ(CompareTyped(m, TextValue("12.6")), -1);
    EXPECT_EQ(TypeOfValues("x", {m}, false).type, SqlType::Money);
    // the same instant at two offsets is equal; a time of day orders by itself
    const Value east = ConvertValue(TextValue("2024-01-02 01:00 +01:00"), Type("datetimeoffset"));
    EXPECT_EQ(CompareTyped(east, TextValue("2024-01-02 00:00 +00:00")), 0);
    EXPECT_EQ(CompareTyped(east, TextValue("2024-01-02 00:30 +00:00")), -1);
    EXPECT_EQ(CompareTyped(ConvertValue(TextValue("12:00"), Type("time")), TextValue("11:59:59.9")), 1);
}

TEST(Conversions, ATimeRoundsToTheDatetimesThreeHundredthsOfASecond) {
    // .000, .003 and .007: the instants a datetime can hold
    const Value v = ConvertValue(TextValue("2024-01-02 03:04:05.005"), Type("datetime"));
    EXPECT_EQ(ValueAsText(ConvertValue(v, Type("datetime2", {3}))), "2024-01-02 03:04:05.007");
}

TEST(Conversions, ComparisonsConvertTheTextSideToTheTypedOne) {
    const Value date = ConvertValue(TextValue("2024-01-02"), Type("datetime"));
    EXPECT_EQ(CompareTyped(date, TextValue("2024-01-01")), 1);
    EXPECT_EQ(CompareTyped(DecimalValue("5.00"), IntValue(5)), 0);
    EXPECT_EQ(CompareTyped(DecimalValue("5.01"), TextValue("5.1")), -1);
    EXPECT_EQ(CompareTyped(FloatValue(1.5), DecimalValue("1.50")), 0);
    EXPECT_FALSE(CompareTyped(TextValue("a"), IntValue(1)).has_value());
    EXPECT_THROW(CompareTyped(date, TextValue("soon")), SqlError);
}

TEST(Conversions, LiteralsAndComputedColumnsTakeSqlServersTypes) {
    EXPECT_TRUE(NumericLiteral("2147483647").isNumber);
    EXPECT_EQ(NumericLiteral("2147483648").kind, ValueKind::Decimal);
    EXPECT_EQ(NumericLiteral("1e3").kind, ValueKind::Float);
    const Column c = TypeOfValues("x", {DecimalValue("5.00"), DecimalValue("-123.5")}, false);
    EXPECT_EQ(c.type, SqlType::Decimal);
    EXPECT_EQ(c.precision, 5);
    EXPECT_EQ(c.scale, 2);
    EXPECT_EQ(TypeOfValues("x", {IntValue(3000000000)}, false).type, SqlType::BigInt);
    EXPECT_EQ(TypeOfValues("x", {TextValue(std::string(8001, 'a'))}, false).length, kMaxLength);
    EXPECT_EQ(ValueAsText(*NumericArithmetic('+', DecimalValue("1.25"), IntValue(2))), "3.25");
    EXPECT_EQ(ValueAsText(*NumericArithmetic('/', DecimalValue("1"), IntValue(3))), "0.333333");
}

}  // namespace
}  // namespace standin
