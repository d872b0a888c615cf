// The stand-in's values and sessions as a client sees them through unixODBC
// and FreeTDS's "SQL Server" driver: each type as SQL Server sends it,
// temporary tables of a session's own, fatal severities, IDENTITY_INSERT and
// @@ROWCOUNT.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/odbc.h"
#include "tests/support/standin_harness.h"

namespace {

using testsupport::ClientSession;
using testsupport::StandIn;
using Rows = std::vector<std::vector<std::string>>;

// The SQL types the driver tells for the result's columns.
std::vector<int> TypesTold(const ClientSession::Result& r) {
    // Each entry pairs a SQL type with a column size. The size is dropped here, so tests that care
    // about it read columnTypes directly.
    std::vector<int> told;
    for (const auto& [type, size] : r.columnTypes) told.push_back(type);
    return told;
}

// The column order is part of the contract: rows are inserted by position, and the checks index
// columnTypes by it (amount is 4, note is 12). The trailing newline lets the caller append its
// insert statements directly.
std::string TypedTable() {
    return "create table typed (big bigint, tiny tinyint, small smallint, flag bit, amount decimal(10,2), "
           "wide numeric(38,0), ratio float, single real, stamp datetime, day date, moment datetime2, "
           "id uniqueidentifier, note nvarchar(max), bytes varbinary(max))\n";
}

// Each type at its edges and as NULL, and the type the driver is told.
TEST(StandInValues, EachTypeRoundTripsAtItsEdgesAndAsNull) {
    StandIn server;
    ClientSession s(server, "master");
    // One row of upper edges, one of lower edges or empty values, one of NULLs. tinyint is
    // unsigned, so its edges are 255 and 0, while smallint runs from -32768 to 32767.
    const auto made = s.execute(
        TypedTable() +
        "insert into typed values (9223372036854775807, 255, -32768, 1, 5, 99999999999999999999999999999999999999, "
        "1.5, 2.5, '2024-01-02 03:04:05.123', '9999-12-31', '2024-01-02 03:04:05.1234567', "
        "'6f9619ff-8b86-d011-b42d-00c04fc964ff', N'abc', 0x00ff)\n"
        "insert into typed values (-9223372036854775808, 0, 32767, 0, -12345678.99, 0, -0.25, 0, "
        "'1753-01-01', '0001-01-01', '2024-01-02', '00000000-0000-0000-0000-000000000000', N'', 0x)\n"
        "insert into typed values (null, null, null, null, null, null, null, null, null, null, null, null, null, "
        "null)");
    ASSERT_TRUE(made.ok) << made.message;
    const auto r = s.execute("select * from typed");
    ASSERT_TRUE(r.ok) << r.message;
    // Values come back in the column's form, not the literal's: 5 gains the scale of decimal(10,2)
    // as 5.00, the GUID is in upper case and 0x00ff is hex without its prefix. An empty text or
    // binary reads as "", which must stay distinct from "<null>".
    EXPECT_EQ(r.rows,
              (Rows{{"9223372036854775807", "255", "-32768", "1", "5.00", "99999999999999999999999999999999999999",
                     "1.5", "2.5", "2024-01-02 03:04:05.123", "9999-12-31", "2024-01-02 03:04:05.1234567",
                     "6F9619FF-8B86-D011-B42D-00C04FC964FF", "abc", "00ff"},
                    {"-9223372036854775808", "0", "32767", "0", "-12345678.99", "0", "-0.25", "0",
                     "1753-01-01 00:00:00.000", "1-01-01" /* as FreeTDS writes the year 1 */,
                     "2024-01-02 00:00:00.0000000", "00000000-0000-0000-0000-000000000000", "", ""},
                    std::vector<std::string>(14, "<null>")}));
    // as FreeTDS's driver tells them: decimal as numeric, float as double,
    // the (max) types as their short kin of no bound
    const std::vector<int> types = {SQL_BIGINT,         SQL_TINYINT,   SQL_SMALLINT,       SQL_BIT,
                                    SQL_NUMERIC,        SQL_NUMERIC,   SQL_DOUBLE,         SQL_REAL,
                                    SQL_TYPE_TIMESTAMP, SQL_TYPE_DATE, SQL_TYPE_TIMESTAMP, SQL_GUID,
                                    SQL_WVARCHAR,       SQL_VARBINARY};
    EXPECT_EQ(TypesTold(r), types);
    EXPECT_EQ(r.columnTypes[4].second, 10u) << "decimal(10,2)'s precision";
    EXPECT_EQ(r.columnTypes[12].second, 0u) << "nvarchar(max): no bound";
}

TEST(StandInValues, ValuesAreConvertedOnInsertAndInComparisonsOrRefused) {
    StandIn server;
    ClientSession s(server, "master");
    // None of these literals has its column's type. 2.25 has one decimal too many for decimal(4,1)
    // and is rounded to 2.3, which the query below relies on to find the row.
    ASSERT_TRUE(s.execute("create table t (n tinyint, d decimal(4,1), w datetime)\n"
                          "insert into t values ('7', 2.25, '20240102')")
                    .ok);
    // Here the literals are converted for comparison rather than for storage: a text against a
    // datetime, and a decimal 7.0 against a tinyint. The row is found only if all three conditions
    // hold.
    EXPECT_EQ(s.execute("select n, d, w from t where w > '2024-01-01' and d = 2.3 and n = 7.0").rows,
              (Rows{{"7", "2.3", "2024-01-02 00:00:00.000"}}));
    // One past the tinyint maximum of 255.
    EXPECT_EQ(s.execute("insert into t (n) values (256)").nativeError, 220);
    // decimal(4,1) leaves three digits before the point, so 999.9 is its largest value and 1000
    // overflows.
    EXPECT_EQ(s.execute("insert into t (d) values (1000)").nativeError, 8115);
    EXPECT_EQ(s.execute("insert into t (w) values ('yesterday')").nativeError, 241);
    // Each refused insert named one column and would have left the others NULL, so a count above 1
    // would mean that a partly filled row had been kept.
    EXPECT_EQ(s.execute("select count(*) from t").rows, (Rows{{"1"}})) << "nothing of a refused value";
}

// A variable holds its values in the type it was declared with.
TEST(StandInValues, VariablesKeepTheirDeclaredTypes) {
    StandIn server;
    ClientSession s(server, "master");
    // 3000000000 is beyond int's 2147483647, so it survives only if @b really is a bigint. @t is
    // declared without a value and then given an int, which must become the text 12.
    const auto r = s.execute(
        "declare @b bigint = 3000000000, @d decimal(10,2) = 5, @f bit = 'true', @t varchar(3)\n"
        "set @t = 12\nselect @b, @d, @f, @t");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.rows, (Rows{{"3000000000", "5.00", "1", "12"}}));
    EXPECT_EQ(TypesTold(r), (std::vector<int>{SQL_BIGINT, SQL_NUMERIC, SQL_BIT, SQL_VARCHAR}));
    // The initial value in a DECLARE goes through the same range check as an insert into a tinyint
    // column, with the same error number.
    EXPECT_EQ(s.execute("declare @n tinyint = 300").nativeError, 220);
}

// A computed column has the type SQL Server derives before any row (the
// driver's SQL type and column size: a decimal's precision, a text's
// length), whatever the values are, and each value is sent in it.
TEST(StandInValues, ExpressionsHaveTheTypesSqlServerDerivesBeforeTheirRows) {
    StandIn server;
    ClientSession s(server, "master");
    // The second row is all NULL, so every expression below is evaluated once with values and once
    // without, under a single column type.
    ASSERT_TRUE(s.execute("create table et (i int, si smallint, d decimal(10,2), m money, f float, dt date, "
                          "s varchar(5), ns nvarchar(4))\n"
                          "insert into et values (7, 2, 12.50, 3.25, 1.5, '2024-01-02', 'abc', N'xy'), "
                          "(null, null, null, null, null, null, null, null)")
                    .ok);
    // The decimal sizes follow from the operands, with int counting as decimal(10,0). i + d needs
    // 10 digits before the point, 2 after and 1 for a carry: 13. d * d needs 10 + 10 + 1 = 21 with
    // scale 4. d / i gets scale 2 + 10 + 1 = 13 and precision 8 + 13 = 21, hence the 13 decimals
    // of 12.50 / 7.
    const struct {
        const char* expression;
        int type;
        unsigned long size;
        // ISNULL takes the type of its first argument, so 'abcdefgh' is cut to the five characters
        // of varchar(5). COALESCE and CASE take the type of highest precedence among their
        // branches, which is why coalesce(f, i, 2) is a float even where it yields the 2.
        Rows rows;  // of the two rows
    } kCases[] = {
        {"si + i", SQL_INTEGER, 10, {{"9"}, {"<null>"}}},
        {"i + d", SQL_NUMERIC, 13, {{"19.50"}, {"<null>"}}},
        {"d * d", SQL_NUMERIC, 21, {{"156.2500"}, {"<null>"}}},
        {"d / i", SQL_NUMERIC, 21, {{"1.7857142857143"}, {"<null>"}}},
        {"isnull(m, 5)", SQL_DECIMAL, 19, {{"3.2500"}, {"5.0000"}}},
        {"case when i is null then 5 else m end", SQL_DECIMAL, 19, {{"3.2500"}, {"5.0000"}}},
        {"coalesce(f, i, 2)", SQL_DOUBLE, 53, {{"1.5"}, {"2"}}},
        {"isnull(s, 'abcdefgh')", SQL_VARCHAR, 5, {{"abc"}, {"abcde"}}},
        {"upper(s) + ns", SQL_WVARCHAR, 9, {{"ABCxy"}, {"<null>"}}},
        {"len(s)", SQL_INTEGER, 10, {{"3"}, {"<null>"}}},
    };
    for (const auto& c : kCases) {
        const auto r = s.execute(std::string("select ") + c.expression + " from et");
        ASSERT_TRUE(r.ok) << c.expression << ": " << r.message;
        // Comparing the whole vector also checks that the result has exactly one column.
        EXPECT_EQ(r.columnTypes, (std::vector<std::pair<int, unsigned long>>{{c.type, c.size}})) << c.expression;
        EXPECT_EQ(r.rows, c.rows) << c.expression;
    }
    // a UNION's columns meet by precedence, each value converted
    const auto u = s.execute(
        "select f from et where i = 7 union all select i from et where i = 7 "
        "union all select null");
    // float outranks int, so the 7 from column i travels as a double, and the bare NULL takes the
    // same type instead of bringing its own.
    EXPECT_EQ(u.columnTypes, (std::vector<std::pair<int, unsigned long>>{{SQL_DOUBLE, 53}}));
    EXPECT_EQ(u.rows, (Rows{{"1.5"}, {"7"}, {"<null>"}}));
    const auto d = s.execute("select dt from et where i = 7 union all select '2024-05-06'");
    // date outranks varchar, so the text literal in the second branch is converted to a date.
    EXPECT_EQ(TypesTold(d), std::vector<int>{SQL_TYPE_DATE});
    EXPECT_EQ(d.rows, (Rows{{"2024-01-02"}, {"2024-05-06"}}));
    // int outranks varchar, so the CASE is an int whichever branch is taken. The first row has i =
    // 7, picks s, and fails on turning 'abc' into a number.
    const auto wrong = s.execute("select case when i > 0 then s else i end from et");
    EXPECT_EQ(wrong.nativeError, 245);
    EXPECT_NE(wrong.message.find("Conversion failed when converting the varchar value 'abc' to data type int."),
              std::string::npos)
        << wrong.message;
}

// money, smallmoney, time, datetimeoffset and xml at their edges and as
// NULL, in their own types on the wire, and as the driver hands them over.
TEST(StandInValues, MoneyTimeOffsetsAndXmlRoundTripInTheirTypes) {
    StandIn server;
    ClientSession s(server, "master");
    // The third row gives only the money columns a value, so that later queries can pick exactly
    // one row with m = $12.5. The second row's offset of -00:00 must come back as +00:00.
    const auto made = s.execute(
        "create table newer (m money, sm smallmoney, t time, t0 time(0), o datetimeoffset, o3 datetimeoffset(3), "
        "x xml)\n"
        "insert into newer values (922337203685477.5807, 214748.3647, '23:59:59.9999999', '12:34:56', "
        "'9999-12-31 23:59:59.9999999 +14:00', '2024-01-02 12:34:56.123 -05:30', N'<a b=\"1\">é</a>')\n"
        "insert into newer values (-922337203685477.5808, -214748.3648, '00:00:00', '00:00:00', "
        "'0001-01-01 00:00:00 -00:00', '2024-01-02 00:00:00 +01:00', N'')\n"
        "insert into newer values ($12.5, 1, null, null, null, null, null)\n"
        "insert into newer values (null, null, null, null, null, null, null)");
    ASSERT_TRUE(made.ok) << made.message;
    const auto r = s.execute("select * from newer");
    ASSERT_TRUE(r.ok) << r.message;
    // The number of fractional digits comes from the declared type: time and datetimeoffset
    // without a precision show seven, time(0) none and datetimeoffset(3) three, even where the
    // fraction is zero. The é is expected as its two UTF-8 bytes.
    EXPECT_EQ(r.rows,
              (Rows{{"922337203685477.5807", "214748.3647", "23:59:59.9999999", "12:34:56",
                     "9999-12-31 23:59:59.9999999 +14:00", "2024-01-02 12:34:56.123 -05:30", "<a b=\"1\">\xC3\xA9</a>"},
                    {"-922337203685477.5808", "-214748.3648", "00:00:00.0000000", "00:00:00",
                     "1-01-01 00:00:00.0000000 +00:00" /* as FreeTDS writes the year 1 */,
                     "2024-01-02 00:00:00.000 +01:00", ""},
                    {"12.5000", "1.0000", "<null>", "<null>", "<null>", "<null>", "<null>"},
                    std::vector<std::string>(7, "<null>")}));
    // money as a decimal of four places, the others as SQL Server's driver
    // names them (SQL_SS_TIME2, SQL_SS_TIMESTAMPOFFSET, SQL_SS_XML)
    EXPECT_EQ(TypesTold(r), (std::vector<int>{SQL_DECIMAL, SQL_DECIMAL, -154, -154, -155, -155, -152}));
    // One ten-thousandth above the money maximum stored in the first row. The next line does the
    // same for smallmoney.
    EXPECT_EQ(s.execute("insert into newer (m) values (922337203685477.5808)").nativeError, 8115);
    EXPECT_EQ(s.execute("insert into newer (sm) values ($214748.3648)").nativeError, 8115);
    // A text that cannot be read as money has an error number of its own, apart from the 8115 of
    // an overflow.
    EXPECT_EQ(s.execute("insert into newer (m) values ('12,3x')").nativeError, 235);
    // The last valid time is 23:59:59.9999999, so 24:00 is refused rather than wrapped to
    // midnight.
    EXPECT_EQ(s.execute("insert into newer (t) values ('24:00')").nativeError, 241);
    // Offsets end at 14:00 either way, so this one is a single minute too far.
    EXPECT_EQ(s.execute("insert into newer (o) values ('2024-01-02 00:00 +14:01')").nativeError, 241);
    // arithmetic in money, a comparison of offsets by their instants
    EXPECT_EQ(
        s.execute("select m * 2 + $0.00005, cast(m as int), cast(m as varchar(10)), convert(varchar(20), m * 100, 1), "
                  "convert(varchar(20), -m, 2) from newer where m = $12.5\n")
            .rows,
        (Rows{{"25.0001", "13", "12.50", "1,250.00", "-12.5000"}}));
    // The second row holds 2024-01-02 00:00 at +01:00, which is 23:00 on the day before in UTC.
    // The clock readings differ, so a match shows that the instants were compared.
    EXPECT_EQ(s.execute("select count(*) from newer where o3 = '2024-01-01 23:00:00 +00:00'").rows, (Rows{{"1"}}));
    // a whole number and a decimal under a money column
    EXPECT_EQ(s.execute("select m from newer where m = $12.5 union all select 3 union all select 2.5").rows,
              (Rows{{"12.5000"}, {"3.0000"}, {"2.5000"}}));
    // an offset given to a date and time, the same instant at another offset, now at the server's
    const auto offsets = s.execute(
        "select todatetimeoffset(cast('2024-01-02 12:00' as datetime2(0)), '+01:00'), "
        "switchoffset(cast('2024-01-02 12:00 +01:00' as datetimeoffset(0)), -300), sysdatetimeoffset()");
    ASSERT_TRUE(offsets.ok) << offsets.message;
    ASSERT_EQ(offsets.rows.size(), 1u);
    // TODATETIMEOFFSET keeps the clock reading and only attaches the offset.
    EXPECT_EQ(offsets.rows[0][0], "2024-01-02 12:00:00 +01:00");
    // SWITCHOFFSET keeps the instant and moves the clock. The -300 is in minutes, so 12:00 +01:00
    // is 11:00 UTC and then 06:00 at -05:00.
    EXPECT_EQ(offsets.rows[0][1], "2024-01-02 06:00:00 -05:00");
    // The current time differs on each run, so only its type is checked.
    EXPECT_EQ(offsets.columnTypes[2].first, -155);
    const auto refused = s.execute("select switchoffset(sysdatetimeoffset(), '+14:01')");
    EXPECT_EQ(refused.nativeError, 9812);
    // The driver puts bracketed prefixes before the server's text, and cutting after the last ']'
    // leaves that text alone. This works because the expected message has no ']' of its own.
    EXPECT_EQ(refused.message.substr(refused.message.rfind(']') + 1),
              "The timezone provided to builtin function switchoffset is invalid.");
    // Midnight of the first representable day at +01:00 is 23:00 UTC on the day before it, which
    // is out of range although the clock reading itself is valid.
    EXPECT_EQ(s.execute("select todatetimeoffset(cast('0001-01-01' as datetime2), '+01:00')").nativeError, 9813);
}

// A parameter (of sp_executesql, of a procedure) holds its value in the
// type it is declared with, and is selected back in it.
TEST(StandInValues, ParametersAreSelectedBackInTheirDeclaredTypes) {
    StandIn server;
    ClientSession s(server, "master");
    // No argument has its parameter's type. 12345 is cut to the three characters of nvarchar(3),
    // and the money text may carry a currency sign and a thousands separator.
    const auto dynamic = s.execute(
        "exec sp_executesql N'select @d, @s, @b, @m', N'@d decimal(10,2), @s nvarchar(3), @b bigint, @m money', "
        "5, 12345, 1, '$1,234.5'");
    ASSERT_TRUE(dynamic.ok) << dynamic.message;
    EXPECT_EQ(dynamic.rows, (Rows{{"5.00", "123", "1", "1234.5000"}}));
    EXPECT_EQ(TypesTold(dynamic), (std::vector<int>{SQL_NUMERIC, SQL_WVARCHAR, SQL_BIGINT, SQL_DECIMAL}));
    EXPECT_EQ(dynamic.columnTypes[0].second, 10u) << "decimal(10,2)'s precision";
    // The default has a fraction that time(0) cannot hold. It must be converted to the parameter's
    // type just as a passed value is, so it reads back as 01:02:03.
    ASSERT_TRUE(s.execute("create procedure shown @d decimal(10,2), @t time(0) = '01:02:03.4' as select @d, @t").ok);
    // Only @d is passed, so @t takes its default.
    const auto called = s.execute("exec shown 7");
    ASSERT_TRUE(called.ok) << called.message;
    EXPECT_EQ(called.rows, (Rows{{"7.00", "01:02:03"}}));
    EXPECT_EQ(called.columnTypes[1].first, -154);
    const auto refused = s.execute("exec shown 'seven'");
    // A parameter that cannot be converted reports 8114, not the 245 seen for a failed conversion
    // inside an expression. The message says numeric although the parameter is declared decimal.
    EXPECT_EQ(refused.nativeError, 8114);
    EXPECT_EQ(refused.message.substr(refused.message.rfind(']') + 1), "Error converting data type varchar to numeric.");
}

// Below TDS 7.3 date, datetime2, time and datetimeoffset come as text, and
// below 7.2 the (max) types as ntext and image and xml as ntext: whole,
// either way.
TEST(StandInValues, OlderTdsVersionsGetTypesTheyKnowAndLongValuesWhole) {
    // The versions lie on either side of both boundaries: 7.1 lacks the (max), xml and newer date
    // types, 7.2 lacks only the date types, and 7.4 has them all.
    for (const char* version : {"7.1", "7.2", "7.4"}) {
        SCOPED_TRACE(version);
        testsupport::StandInOptions o;
        o.tdsVersion = version;
        // The version is handed over when the server is constructed, so each pass needs its own.
        // That also lets every pass create table t afresh.
        StandIn server(o);
        ClientSession s(server, "master");
        // 10000 characters is more than the 4000 of a bounded nvarchar and the 8000 of a bounded
        // varchar, so these values fit only the (max) types. note8 gets twice as much.
        const std::string longText(10000, 'z');
        ASSERT_TRUE(s.execute("create table t (day date, note nvarchar(max), note8 varchar(max), at time(3), "
                              "moment datetimeoffset(0), doc xml)\n"
                              "insert into t values ('2024-01-02', N'" +
                              longText + "', '" + longText + longText +
                              "', '12:34:56.789', '2024-01-02 03:04:05 +01:00', N'<" + longText + "/>')")
                        .ok);
        const auto r = s.execute("select day, note, note8, len(note), at, moment, doc from t");
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0][0], "2024-01-02");
        EXPECT_EQ(r.rows[0][1].size(), longText.size());
        // Size and content are checked apart, and the content through EXPECT_TRUE, so that a
        // failure does not print thousands of characters.
        EXPECT_TRUE(r.rows[0][1] == longText);
        EXPECT_EQ(r.rows[0][2].size(), 2 * longText.size());
        EXPECT_TRUE(r.rows[0][2] == longText + longText);
        // The length is computed on the server, which tells a value cut on storage from one cut on
        // its way to the client.
        EXPECT_EQ(r.rows[0][3], "10000");
        // Of the three versions only 7.4 is past 7.3, so the other two must report the date as
        // wide text. The time column below follows the same rule.
        EXPECT_EQ(r.columnTypes[0].first, std::string(version) == "7.4" ? SQL_TYPE_DATE : SQL_WVARCHAR);
        EXPECT_EQ(r.rows[0][4], "12:34:56.789");
        EXPECT_EQ(r.rows[0][5], "2024-01-02 03:04:05 +01:00");
        EXPECT_TRUE(r.rows[0][6] == "<" + longText + "/>");
        EXPECT_EQ(r.columnTypes[4].first, std::string(version) == "7.4" ? -154 : SQL_WVARCHAR);
        // xml changes at a different boundary from the date types: 7.2 already has it, and only
        // 7.1 falls back to long text.
        EXPECT_EQ(r.columnTypes[6].first, std::string(version) == "7.1" ? SQL_WLONGVARCHAR : -152);
    }
}

TEST(StandInSessions, TemporaryTablesAreTheSessionsOwnAndEndWithIt) {
    StandIn server;
    const std::string idiom =
        "IF OBJECT_ID('tempdb..#w') IS NOT NULL DROP TABLE #w\n"
        "CREATE TABLE #w (x int)\n"
        "INSERT INTO #w VALUES (1)";
    {
        ClientSession a(server, "master");
        ClientSession b(server, "master");
        // The first run finds no table and skips the DROP, while the second must see the table
        // left by the first. If OBJECT_ID missed it, the CREATE would fail on a duplicate name.
        for (int run = 0; run < 2; ++run) {
            const auto r = a.execute(idiom);
            EXPECT_TRUE(r.ok) << "run " << run << ": " << r.message;
        }
        // The count is 1 and not 2 because the second run dropped the table before filling it
        // again.
        EXPECT_EQ(a.execute("select count(*) from #w").rows, (Rows{{"1"}}));
        EXPECT_EQ(a.execute("select object_id('#w')").rows, (Rows{{"<null>"}})) << "outside tempdb, by name alone";
        EXPECT_EQ(b.execute("select * from #w").nativeError, 208) << "another session's";
        EXPECT_EQ(b.execute("select object_id('tempdb..#w')").rows, (Rows{{"<null>"}}));
        ASSERT_TRUE(b.execute("create table #w (y nvarchar(3))").ok) << "a table of the same name of its own";
        EXPECT_EQ(a.execute("select count(*) from sysobjects where xtype = 'U'").rows, (Rows{{"0"}}))
            << "nothing in the current database";
        const auto held = a.execute("select name from tempdb..sysobjects");
        ASSERT_TRUE(held.ok) << held.message;
        // Both sessions have a #w at this point, so tempdb lists two tables although each session
        // sees only its own. The #s tables are made later so that they do not disturb this count.
        ASSERT_EQ(held.rows.size(), 2u);
        // The stored name is padded with underscores to 128 characters, which leaves room to tell
        // equal names of different sessions apart.
        EXPECT_EQ(held.rows[0][0].size(), 128u);
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(held.rows[0][0].rfind("#w___", 0), 0u);
        ASSERT_TRUE(a.execute("select 1 as x into #s").ok);
        EXPECT_EQ(b.execute("select * from #s").nativeError, 208) << "one made by SELECT INTO is as much its own";
        EXPECT_TRUE(b.execute("select 2 as x into #s").ok);
    }
    // The block above has ended, so both sessions are destroyed before this one counts what is
    // left.
    ClientSession again(server, "master");
    EXPECT_EQ(again.execute("select count(*) from tempdb..sysobjects").rows, (Rows{{"0"}}))
        << "gone with their sessions";
}

// Waits, a few seconds at most, until the server has ended the session.
void AwaitEnd(ClientSession& watcher, int spid) {
    const std::string ask = "select count(*) from sys.dm_exec_connections where session_id = " + std::to_string(spid);
    // At most 100 polls with 50 ms between them, about five seconds plus the time of the queries.
    // Running out of tries is not reported here, so the caller's next expectations are what fail.
    // A failed query returns no "0" and simply counts as not ended yet.
    for (int i = 0; i < 100 && watcher.execute(ask).rows != Rows{{"0"}}; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(StandInSessions, AGlobalTemporaryTableEndsWithItsMakerOnceNoTransactionHoldsIt) {
    StandIn server;
    ClientSession watcher(server, "master");
    ClientSession holder(server, "master");
    ClientSession driverHolder(server, "master");  // in the driver's own transaction
    // Held by pointer so that these two sessions can be ended in the middle of the test, while the
    // others go on.
    auto maker = std::make_unique<ClientSession>(server, "master");
    auto other = std::make_unique<ClientSession>(server, "master");
    // Each table stands for one case: ##g is plain, ##h and ##j will be held by transactions, ##k
    // is dropped so that another session can reuse the name, and ##s comes from SELECT INTO.
    ASSERT_TRUE(
        maker
            ->execute("create table ##g (x int)\ninsert into ##g values (1)\ncreate table ##h (x int)\n"
                      "create table ##k (x int)\ndrop table ##k\nselect 1 as x into ##s\ncreate table ##j (x int)")
            .ok);
    EXPECT_EQ(watcher.execute("select count(*) from ##g").rows, (Rows{{"1"}})) << "seen by every session";
    // The name was first used by the maker, so this checks that ownership follows the table itself
    // and not its name.
    ASSERT_TRUE(other->execute("create table ##k (y int)").ok);
    ASSERT_TRUE(holder.execute("begin transaction\ninsert into ##h values (2)").ok);
    // Autocommit has to be off before the insert, or the insert would commit at once and hold
    // nothing.
    ASSERT_TRUE(driverHolder.setAutocommit(false).ok);
    ASSERT_TRUE(driverHolder.execute("insert into ##j values (3)").ok);
    // The id must be read while the session still exists, because AwaitEnd needs it after the
    // reset.
    const int makerSpid = maker->spid();
    maker.reset();
    AwaitEnd(watcher, makerSpid);
    EXPECT_EQ(watcher.execute("select object_id('tempdb..##g')").rows, (Rows{{"<null>"}})) << "gone with its maker";
    EXPECT_EQ(watcher.execute("select * from ##g").nativeError, 208);
    EXPECT_EQ(watcher.execute("select * from ##s").nativeError, 208) << "one made by SELECT INTO too";
    EXPECT_EQ(watcher.execute("select count(*) from ##k").rows, (Rows{{"0"}})) << "one made again is another's";
    // ##h was created empty, so the 1 is the row the holder has inserted but not yet committed.
    EXPECT_EQ(watcher.execute("select count(*) from ##h").rows, (Rows{{"1"}})) << "held by an open transaction";
    EXPECT_EQ(watcher.execute("select count(*) from ##j").rows, (Rows{{"1"}})) << "held by the driver's transaction";
    ASSERT_TRUE(holder.execute("commit").ok);
    EXPECT_EQ(watcher.execute("select object_id('tempdb..##h')").rows, (Rows{{"<null>"}}))
        << "gone with the transaction that held it";
    // This transaction is ended through the driver's call, not by a COMMIT in the SQL text, and
    // must release the table in the same way.
    ASSERT_TRUE(driverHolder.endTransaction(true).ok);
    EXPECT_EQ(watcher.execute("select object_id('tempdb..##j')").rows, (Rows{{"<null>"}}))
        << "gone with it too, though the driver begins the next at once";
    // Only now does the owner of the second ##k leave, so the table outlived its first maker and
    // must go with this one.
    const int otherSpid = other->spid();
    other.reset();
    AwaitEnd(watcher, otherSpid);
    EXPECT_EQ(watcher.execute("select object_id('tempdb..##k')").rows, (Rows{{"<null>"}}));
}

// EXEC ( text ), sp_executesql and a procedure each end their scope: what a
// USE, a SET option and a temporary table made inside did goes with it,
// however it ends.
TEST(StandInSessions, DynamicSqlAndProceduresEndTheirScope) {
    StandIn server;
    ASSERT_TRUE(ClientSession(server, "master")
                    .execute("create procedure inside as create table #p (x int) set implicit_transactions on")
                    .ok);
    // Three traces in one text: a changed database, a temporary table and a SET option. The checks
    // below look for each of them.
    const std::string made = "use tempdb create table #d (x int) set implicit_transactions on";
    // The cases differ in how the scope ends: normally, by an error, or by an error caught outside
    // it. Quotes are doubled in the raiserror because the text sits inside another literal.
    const std::string kInside[] = {
        "exec sp_executesql N'" + made + "'",
        "exec ('" + made + "')",
        "exec ('" + made + " select 1/0')",
        "begin try exec ('" + made + " raiserror(''x'', 16, 1)') end try begin catch end catch",
        "exec inside",
    };
    for (const std::string& inside : kInside) {
        SCOPED_TRACE(inside);
        // A new session for each case, so that nothing left behind by one can hide or cause a
        // failure in the next.
        ClientSession s(server, "master");
        (void)s.execute(inside);
        EXPECT_EQ(s.execute("select db_name(), object_id('tempdb..#d'), object_id('tempdb..#p')").rows,
                  (Rows{{"master", "<null>", "<null>"}}));
        // With implicit_transactions still on, the CREATE TABLE would open a transaction and
        // @@trancount would be 1. The drop is needed because all cases share one server and this
        // table is not temporary.
        EXPECT_EQ(s.execute("create table after_it (x int)\nselect @@trancount\ndrop table after_it").rows,
                  (Rows{{"0"}}));
    }
}

TEST(StandInSessions, SeveritiesAboveEighteenNeedLogAndFromTwentyEndTheConnection) {
    StandIn server;
    ClientSession s(server, "master");
    // Without the LOG option the severity itself is refused, so the client gets 2754 and not the
    // message x.
    EXPECT_EQ(s.execute("raiserror('x', 19, 1)").nativeError, 2754);
    const auto thrown = s.execute("throw 50001, 'thrown', 3\nselect 1");
    EXPECT_EQ(thrown.nativeError, 50001);
    EXPECT_TRUE(thrown.rows.empty()) << "THROW ends the batch";
    // THROW accepts numbers from 50000 up, so 49999 is the nearest refused one.
    EXPECT_EQ(s.execute("throw 49999, 'low', 1").nativeError, 35100);
    // None of the errors so far may cost the session its connection. Without this check the final
    // one could not be credited to severity 20.
    EXPECT_TRUE(s.alive());
    const auto fatal = s.execute("raiserror('the end', 20, 1) with log\nselect 1");
    EXPECT_FALSE(fatal.ok);
    // Losing the connection can add diagnostics of its own, so the message is searched for among
    // all of them. 50000 is the number RAISERROR gives to a plain text.
    bool told = false;
    for (const auto& d : fatal.diagnostics)
        told = told || (d.nativeError == 50000 && d.message.find("the end") != std::string::npos);
    EXPECT_TRUE(told) << fatal.message;
    EXPECT_FALSE(s.alive()) << "the connection is closed";
}

TEST(StandInSessions, IdentityInsertTakesExplicitValuesForOneTableAtATime) {
    StandIn server;
    ClientSession s(server, "master");
    ASSERT_TRUE(s.execute("create table a (id int identity(1,1), v int)\ncreate table b (id int identity, v int)\n"
                          "insert into a (v) values (1)")
                    .ok);
    // IDENTITY_INSERT is still off, so naming the identity column is refused.
    EXPECT_EQ(s.execute("insert into a (id, v) values (5, 2)").nativeError, 544);
    ASSERT_TRUE(s.execute("set identity_insert a on").ok);
    // The option is already on for a, and a session can have it on for one table only. The refusal
    // must leave a's setting in place, as the next insert shows.
    EXPECT_EQ(s.execute("set identity_insert b on").nativeError, 8107);
    // An explicit value above the current one moves the counter on, so the next generated id will
    // be 11.
    ASSERT_TRUE(s.execute("insert into a (id, v) values (10, 2)").ok);
    EXPECT_EQ(s.execute("insert into a (id, v) values (null, 5)").nativeError, 339);
    // The setting belongs to the table a in master, so an insert into tempdb's a is still refused
    // as if the option were off.
    EXPECT_EQ(s.execute("create table tempdb.dbo.a (id int identity, v int)\n"
                        "insert into tempdb.dbo.a (id, v) values (5, 1)")
                  .nativeError,
              544)
        << "a table of the same name in another database";
    // While the option is on, the identity value must be given and is not generated.
    EXPECT_EQ(s.execute("insert into a (v) values (3)").nativeError, 545);
    // An explicit identity value also needs a column list, even with the option on.
    EXPECT_EQ(s.execute("insert into a values (11, 3)").nativeError, 8101);
    ASSERT_TRUE(s.execute("set identity_insert a off\ninsert into a (v) values (4)").ok);
    // The id 11 follows the explicit 10, so none of the refused inserts used up a number or left a
    // row.
    EXPECT_EQ(s.execute("select id, v from a").rows, (Rows{{"1", "1"}, {"10", "2"}, {"11", "4"}}));
    ClientSession other(server, "master");
    // An unknown table and a table without an identity column are told apart by their error
    // numbers.
    EXPECT_EQ(other.execute("set identity_insert nothere on").nativeError, 1088);
    EXPECT_EQ(other.execute("create table plain (v int)\nset identity_insert plain on").nativeError, 8106);
}

TEST(StandInSessions, RowcountIsResetByPrintUseSetAndBeginTransaction) {
    StandIn server;
    ClientSession s(server, "master");
    ASSERT_TRUE(s.execute("create table r (x int)\ninsert into r values (1), (2), (3)").ok);
    // The order matters, because all cases share one session: "begin tran" leaves a transaction
    // open and the "commit" after it closes it. The RAISERROR has severity 1, which is
    // informational, so the batch still succeeds.
    const struct {
        const char* between;
        const char* count;
    } kCases[] = {{"", "3"},
                  {"print 'x'", "0"},
                  {"raiserror('x', 1, 1)", "0"},
                  {"use master", "0"},
                  {"set nocount off", "0"},
                  {"begin tran", "0"},
                  {"commit", "0"},
                  {"declare @v int\nset @v = 5", "1"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.between);
        // The update touches all three rows and sets @@rowcount to 3, so any other value read at
        // the end comes from the statement in between.
        const auto r = s.execute(std::string("update r set x = x\n") + c.between + "\nselect @@rowcount as n");
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.rows, (Rows{{c.count}}));
    }
    // The SET reads @@rowcount before changing it: @v receives the update's 3, and the assignment
    // then leaves 1 behind.
    const auto assigned = s.execute("declare @v int\nupdate r set x = x\nset @v = @@rowcount\nselect @v, @@rowcount");
    EXPECT_EQ(assigned.rows, (Rows{{"3", "1"}}));
}

// A session killed while a statement runs is told why before its end.
TEST(StandInSessions, AKilledSessionGetsError596BeforeItsConnectionCloses) {
    StandIn server;
    ClientSession victim(server, "master");
    ClientSession killer(server, "master");
    // Asked for beforehand, since the victim's connection will be busy with the WAITFOR when the
    // KILL is sent.
    const int spid = victim.spid();
    std::thread kill([&] {
        // Gives the WAITFOR time to start, so that the KILL meets a running statement and not an
        // idle session.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        killer.execute("KILL " + std::to_string(spid));
    });
    // Thirty seconds is far longer than the delay before the KILL, so the statement should end
    // through the kill and not by itself.
    const auto r = victim.execute("WAITFOR DELAY '00:00:30'");
    // The thread uses killer and spid by reference, so it must be finished before they go out of
    // scope.
    kill.join();
    EXPECT_EQ(r.nativeError, 596) << r.message;
    EXPECT_FALSE(victim.alive());
}

}  // namespace
