#include "standin/engine/conversions.h"

#include <gtest/gtest.h>

#include <cmath>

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
