// The T-SQL of install scripts against the stand-in, through unixODBC and
// FreeTDS's driver: a table of cases, each a few batches run in a database
// of its own and the answer of its last batch (its first result set, its
// messages, or its error), as SQL Server gives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/standin_harness.h"

namespace {

using testsupport::ClientSession;
using Rows = std::vector<std::vector<std::string>>;

struct Case {
    const char* name;
    std::vector<const char*> setup;          // batches that must succeed, in order
    const char* check;                       // the batch whose answer is compared
    Rows rows;                               // its first result set
    long error = 0;                          // the number of its first error, 0: none
    std::vector<std::string> messages = {};  // its messages' texts, where they matter
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string PrintText(const std::string& text) { return "[FreeTDS][SQL Server]" + text; }

// 5,000 parentheses, which overflowed the stand-in's stack
const std::string kDeep = "SELECT " + std::string(5000, '(') + "1" + std::string(5000, ')');

const Case kCases[] = {
    // dynamic SQL and the "create a stub, then ALTER it" pattern
    {"StubThenAlter",
     {"IF OBJECT_ID('dbo.Report') IS NULL EXEC ('CREATE PROCEDURE dbo.Report AS RETURN 0;')",
      "ALTER PROCEDURE dbo.Report @top int = 2 AS SELECT @top * 10 AS n"},
     "EXEC dbo.Report",
     {{"20"}}},
    {"StubThenAlterKeepsTheAlteredText",
     {"EXEC ('CREATE PROCEDURE dbo.Report AS RETURN 0;')", "ALTER PROCEDURE dbo.Report AS SELECT 1 AS n"},
     "SELECT m.definition FROM sys.sql_modules m WHERE m.object_id = OBJECT_ID('dbo.Report')",
     {{"CREATE PROCEDURE dbo.Report AS SELECT 1 AS n"}}},
    {"CreateOrAlterLeavesOrAlterOut",
     {"CREATE OR ALTER VIEW dbo.v AS SELECT 1 AS n", "create or alter view dbo.v as select 2 as n"},
     "SELECT OBJECT_DEFINITION(OBJECT_ID('dbo.v'))",
     {{"create   view dbo.v as select 2 as n"}}},
    {"DynamicTextBuiltOfParts",
     {"CREATE TABLE t (a int)"},
     "DECLARE @name sysname = N't'\nEXEC ('INSERT INTO ' + @name + ' VALUES (7)')\nSELECT a FROM t",
     {{"7"}}},
    {"ExecuteSqlWithParameters",
     {},
     "EXEC sp_executesql N'SELECT @a + @b AS s', N'@a int, @b int', @a = 40, @b = 2",
     {{"42"}}},
    {"ExecuteSqlOutputParameter",
     {},
     "DECLARE @n int\nEXEC sp_executesql N'SELECT @c = 6 * 7', N'@c int OUTPUT', @c = @n OUTPUT\nSELECT @n",
     {{"42"}}},
    {"ProcedureOutputParameter",
     {"CREATE PROCEDURE dbo.Twice @a int, @b int OUTPUT AS SET @b = @a * 2"},
     "DECLARE @r int\nEXEC dbo.Twice 21, @r OUTPUT\nSELECT @r",
     {{"42"}}},
    {"ExecuteSqlWantsUnicodeText", {}, "EXEC sp_executesql 'SELECT 1'", {}, 214},
    {"AlterOfAMissingProcedure", {}, "ALTER PROCEDURE dbo.Nowhere AS SELECT 1", {}, 208},
    {"ProcedureArgumentsByName",
     {"CREATE PROCEDURE dbo.Pair @a int, @b varchar(10) = 'x' AS SELECT @b + CAST(@a AS varchar(5)) AS v"},
     "EXEC dbo.Pair @b = 'y', @a = 3",
     {{"y3"}}},
    {"ProcedureReturnStatus",
     {"CREATE PROCEDURE dbo.Five AS RETURN 5"},
     "DECLARE @rc int\nEXEC @rc = dbo.Five\nSELECT @rc AS rc",
     {{"5"}}},
    {"ProcedureThatCallsItselfStopsAt32Levels",
     {"CREATE PROCEDURE dbo.Again @n int AS EXEC dbo.Again @n"},
     "EXEC dbo.Again 1",
     {},
     217},
    {"ProcedureWithAParameterItLacks",
     {"CREATE PROCEDURE dbo.P1 @a int AS SELECT @a"},
     "EXEC dbo.P1 @zz = 1",
     {},
     8145},
    {"ViewAnswersWithItsQuery",
     {"CREATE TABLE t (a int, b varchar(5))", "INSERT INTO t VALUES (1, 'x'), (2, 'y')",
      "CREATE VIEW dbo.v AS SELECT b FROM t WHERE a > 1"},
     "SELECT * FROM dbo.v",
     {{"y"}}},
    // built-in functions
    {"CastConvertReplace",
     {},
     "SELECT CAST(12 AS varchar(5)) + 'a', CONVERT(varchar(10), 0x414243), REPLACE('a-b-c', '-', '+'), "
     "CONVERT(varchar(10), 0x0A0B, 1)",
     {{"12a", "ABC", "a+b+c", "0x0A0B"}}},
    {"CastThatFails", {}, "SELECT CAST('abc' AS int)", {}, 245},
    {"TextFunctions",
     {},
     "SELECT LEN('abc  '), SUBSTRING('abcdef', 2, 3), UPPER('ab'), LOWER('AB'), LEFT('abc', 2), RIGHT('abc', 2), "
     "CHARINDEX('c', 'abc'), QUOTENAME('a]b'), ISNULL(NULL, 'n'), COALESCE(NULL, NULL, 3), STUFF('abc', 2, 1, 'XY')",
     {{"3", "bcd", "AB", "ab", "ab", "bc", "3", "[a]]b]", "n", "3", "aXYc"}}},
    {"NewIdHasTheFormOfAGuid",
     {},
     "SELECT CASE WHEN CAST(NEWID() AS varchar(40)) LIKE '________-____-____-____-____________' THEN 1 ELSE 0 END",
     {{"1"}}},
    {"AggregatesAndGroups",
     {"CREATE TABLE t (k varchar(5), n int)", "INSERT INTO t VALUES ('a', 1), ('a', 2), ('b', 5), ('b', NULL)"},
     "SELECT k, SUM(n), COUNT(*), COUNT(n), MIN(n), MAX(n) FROM t GROUP BY k ORDER BY k",
     {{"a", "3", "2", "2", "1", "2"}, {"b", "5", "2", "1", "5", "5"}}},
    {"AggregateOfNoRows", {"CREATE TABLE t (n int)"}, "SELECT COUNT(*), SUM(n) FROM t", {{"0", "<null>"}}},
    {"SumOfText", {"CREATE TABLE t (s varchar(5))", "INSERT INTO t VALUES ('x')"}, "SELECT SUM(s) FROM t", {}, 8117},
    {"RowNumberByPartition",
     {"CREATE TABLE t (g int, v varchar(5))", "INSERT INTO t VALUES (1, 'b'), (1, 'a'), (2, 'c')"},
     "SELECT v, ROW_NUMBER() OVER (PARTITION BY g ORDER BY v) AS rn FROM t ORDER BY v",
     {{"a", "1"}, {"b", "2"}, {"c", "1"}}},
    {"DateFunctions",
     {},
     "SELECT DATEADD(month, 1, '2024-01-31'), DATEDIFF(day, '2024-02-28', '2024-03-01'), "
     "DATEDIFF(year, '2023-12-31', '2024-01-01'), DATEPART(weekday, '2024-03-03'), YEAR('2024-03-03'), "
     "DATEADD(hh, 25, '2024-01-01T10:00:00')",
     {{"2024-02-29 00:00:00.000", "2", "1", "1", "2024", "2024-01-02 11:00:00.000"}}},
    {"DatediffOfOffsetsByTheirInstants",
     {},
     "DECLARE @a datetimeoffset = '2024-01-01 23:30 -01:00', @b datetimeoffset = '2024-01-02 00:30 +01:00'\n"
     "SELECT DATEDIFF(day, @a, @b), DATEDIFF(minute, @a, @b), DATEDIFF(hour, "
     "CAST('2024-01-01 12:00 +05:00' AS datetimeoffset), CAST('2024-01-01 07:00 +00:00' AS datetimeoffset))",
     {{"-1", "-60", "0"}}},
    {"OffsetTextBeyondTheYears",
     {"CREATE TABLE t (o datetimeoffset(0))"},
     "INSERT INTO t VALUES ('9999-12-31 23:00 -01:00')",
     {},
     241,
     {PrintText("Conversion failed when converting date and/or time from character string.")}},
    {"XmlComparedWithXml",
     {"CREATE TABLE t (a xml, b xml)", "INSERT INTO t VALUES (N'<a/>', N'<a/>')"},
     "SELECT 1 FROM t WHERE a = b",
     {},
     305,
     {PrintText("The XML data type cannot be compared or sorted, except when using the IS NULL operator.")}},
    {"XmlComparedWithText",
     {"CREATE TABLE t (a xml, b xml)", "INSERT INTO t VALUES (N'<a/>', N'<a/>')"},
     "DECLARE @x xml = N'<a/>'\nSELECT 1 FROM t WHERE N'<a/>' <> @x",
     {},
     402,
     {PrintText("The data types nvarchar and xml are incompatible in the not equal to operator.")}},
    {"XmlOrdered",
     {"CREATE TABLE t (a xml, b xml)", "INSERT INTO t VALUES (N'<a/>', N'<a/>')"},
     "SELECT a FROM t ORDER BY a",
     {},
     305},
    {"XmlGrouped",
     {"CREATE TABLE t (a xml, b xml)", "INSERT INTO t VALUES (N'<a/>', N'<a/>')"},
     "SELECT COUNT(*) FROM t GROUP BY b",
     {},
     305},
    {"XmlDistinct",
     {"CREATE TABLE t (a xml, b xml)", "INSERT INTO t VALUES (N'<a/>', N'<a/>')"},
     "SELECT DISTINCT a FROM t",
     {},
     421,
     {PrintText("The xml data type cannot be selected as DISTINCT because it is not comparable.")}},
    {"XmlBesideAColumnOfItsName",
     {"CREATE TABLE t (a xml)", "CREATE TABLE u (a int)", "INSERT INTO t VALUES (N'<a/>')", "INSERT INTO u VALUES (1)"},
     "SELECT u.a FROM t CROSS JOIN u WHERE u.a = 1",
     {{"1"}}},
    {"XmlIsNull",
     {"CREATE TABLE t (a xml, b xml)", "INSERT INTO t VALUES (N'<a/>', N'<a/>')"},
     "SELECT COUNT(*) FROM t WHERE a IS NOT NULL AND CAST(b AS nvarchar(10)) = N'<a/>'",
     {{"1"}}},
    {"ConvertOfADateInItsStyles",
     {},
     "DECLARE @d datetime = '2024-03-05T14:07:09'\nSELECT CONVERT(varchar(30), @d, 120), CONVERT(char(8), @d, 112), "
     "CONVERT(varchar(10), @d, 103), CONVERT(varchar(30), @d, 126)",
     {{"2024-03-05 14:07:09", "20240305", "05/03/2024", "2024-03-05T14:07:09.000"}}},
    {"ServerVersionChecks",
     {},
     "SELECT CAST(SERVERPROPERTY('ProductMajorVersion') AS int), SERVERPROPERTY('EngineEdition'), "
     "CASE WHEN @@VERSION LIKE 'Microsoft SQL Server 2019%' THEN 1 ELSE 0 END",
     {{"15", "3", "1"}}},
    {"LoginsInTheCatalogue",
     {"CREATE LOGIN Reporter WITH PASSWORD = 'x1!'"},
     "SELECT name FROM sys.server_principals WHERE name = N'Reporter'",
     {{"Reporter"}}},
    {"LoginTwice", {"CREATE LOGIN Twice WITH PASSWORD = 'x1!'"}, "CREATE LOGIN Twice WITH PASSWORD = 'x1!'", {}, 15025},
    {"DateAddBeyondAnInt", {}, "SELECT DATEADD(ms, 9223372036854775807, '2024-01-01')", {}, 8115},
    {"DateAddBeyondTheLastDay", {}, "SELECT DATEADD(hour, 2147483647, '2024-01-01')", {}, 517},
    {"DatePartThatIsNone", {}, "SELECT DATEADD(fortnight, 1, '2024-01-01')", {}, 155},
    // literals
    {"BinaryAndMoneyLiterals",
     {"CREATE TABLE t (b varbinary(10), m money)", "INSERT INTO t VALUES (0xCAFE, $12.5)"},
     "SELECT DATALENGTH(b), CONVERT(varchar(10), b, 2), m FROM t",
     {{"2", "CAFE", "12.5000"}}},
    {"TextIntoBinaryIsRefused", {"CREATE TABLE t (b varbinary(10))"}, "INSERT INTO t VALUES ('ab')", {}, 257},
    // queries
    {"UnionDistinctCaseInLike",
     {"CREATE TABLE t (a int, s varchar(10))", "INSERT INTO t VALUES (1, 'apple'), (2, 'pear'), (3, 'apple')"},
     "SELECT DISTINCT s FROM t WHERE a IN (1, 3) AND s LIKE 'a%'\nUNION ALL\n"
     "SELECT CASE WHEN a & 2 = 2 THEN 'two' ELSE 'other' END FROM t WHERE a = 2",
     {{"apple"}, {"two"}}},
    {"NegatedPredicates",
     {"CREATE TABLE t (a int, s varchar(10))",
      "INSERT INTO t VALUES (1, 'apple'), (2, 'pear'), (3, 'plum'), (4, NULL)"},
     "SELECT a FROM t WHERE s NOT LIKE 'a%' AND a NOT IN (3) AND a NOT BETWEEN 5 AND 9",
     {{"2"}}},
    {"TooDeeplyNested", {}, kDeep.c_str(), {}, 191},
    {"UnionOfUnequalLists", {}, "SELECT 1, 2 UNION SELECT 3", {}, 205},
    {"SelectIntoAndJoin",
     {"CREATE TABLE a (id int, name varchar(10))", "INSERT INTO a VALUES (1, 'one'), (2, 'two')",
      "SELECT id, name INTO b FROM a WHERE id = 2"},
     "SELECT a.name, b.id FROM a LEFT JOIN b ON a.id = b.id ORDER BY a.id",
     {{"one", "<null>"}, {"two", "2"}}},
    // streamed rows: joins in FROM's order, a LEFT JOIN's row padded; TOP
    // stops the scan before a row that would fail
    {"StreamedJoins",
     {"CREATE TABLE a (id int, name varchar(10))", "INSERT INTO a VALUES (1, 'one'), (2, 'two'), (3, 'three')",
      "CREATE TABLE b (id int, v varchar(10))", "INSERT INTO b VALUES (1, 'b1'), (1, 'b1x'), (3, 'b3')",
      "CREATE TABLE c (id int, w varchar(10))", "INSERT INTO c VALUES (1, 'c1'), (2, 'c2')"},
     "SELECT a.name, b.v, c.w FROM a LEFT JOIN b ON a.id = b.id JOIN c ON c.id = a.id",
     {{"one", "b1", "c1"}, {"one", "b1x", "c1"}, {"two", "<null>", "c2"}}},
    {"TopStopsTheScan",
     {"CREATE TABLE t (s varchar(10))", "INSERT INTO t VALUES ('1'), ('2'), ('x')"},
     "SELECT TOP 2 CAST(s AS int) FROM t",
     {{"1"}, {"2"}}},
    // an error among the rows comes after those before it
    {"ErrorAmongRows",
     {"CREATE TABLE t (s varchar(10))", "INSERT INTO t VALUES ('1'), ('2'), ('x'), ('4')"},
     "SELECT CAST(s AS int) FROM t",
     {{"1"}, {"2"}},
     245},
    {"SelectIntoAnExistingTable", {"CREATE TABLE a (id int)"}, "SELECT 1 AS id INTO a", {}, 2714},
    {"VariablesFromQueries",
     {"CREATE TABLE t (n int)", "INSERT INTO t VALUES (4), (9)"},
     "DECLARE @max int, @min int\nSELECT @max = MAX(n) FROM t\nSET @min = (SELECT MIN(n) FROM t)\n"
     "SELECT @max - @min AS d",
     {{"5"}}},
    {"SubqueryOfManyRows",
     {"CREATE TABLE t (n int)", "INSERT INTO t VALUES (1), (2)"},
     "DECLARE @v int\nSET @v = (SELECT n FROM t)",
     {},
     512},
    {"TypedVariableRefusesText", {}, "DECLARE @n int\nSET @n = 'abc'", {}, 245},
    {"VarcharVariableKeepsItsLength", {}, "DECLARE @s varchar(3) = 'abcdef'\nSELECT @s", {{"abc"}}},
    // flow
    {"WhileWithBreakAndContinue",
     {},
     "DECLARE @i int = 0, @s varchar(20) = ''\nWHILE @i < 10\nBEGIN\n SET @i = @i + 1\n IF @i = 2 CONTINUE\n"
     " IF @i = 4 BREAK\n SET @s = @s + CAST(@i AS varchar(2))\nEND\nSELECT @s",
     {{"13"}}},
    {"TryCatchTakesTheError",
     {},
     "BEGIN TRY\n SELECT 1 / 0\nEND TRY\nBEGIN CATCH\n SELECT ERROR_NUMBER(), ERROR_MESSAGE()\nEND CATCH",
     {{"8134", "Divide by zero error encountered."}}},
    {"ThrowInCatchRaisesTheCaughtErrorAgain",
     {},
     "BEGIN TRY\n SELECT CAST('x' AS int)\nEND TRY\nBEGIN CATCH\n THROW\nEND CATCH",
     {},
     245},
    // the catalogue
    {"CatalogViewsAnswerFromTheCatalogue",
     {"CREATE SCHEMA Sales", "CREATE TABLE Sales.Orders (id int NOT NULL, note nvarchar(20))",
      "CREATE VIEW dbo.vOrders AS SELECT id FROM Sales.Orders"},
     "SELECT s.name, o.name, o.type FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id ORDER BY o.name",
     {{"Sales", "Orders", "U "}, {"dbo", "vOrders", "V "}}},
    {"InformationSchemaColumns",
     {"CREATE TABLE t (id int NOT NULL, note nvarchar(20))"},
     "SELECT COLUMN_NAME, DATA_TYPE, IS_NULLABLE, CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS "
     "WHERE TABLE_NAME = 't' ORDER BY ORDINAL_POSITION",
     {{"id", "int", "NO", "<null>"}, {"note", "nvarchar", "YES", "20"}}},
    {"IfExistsOnTheCatalogue",
     {"CREATE TABLE t (a int)"},
     "IF EXISTS (SELECT * FROM sys.tables WHERE name = 't' AND schema_id = SCHEMA_ID('dbo')) PRINT 'there'\n"
     "IF NOT EXISTS (SELECT * FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = 'p') PRINT 'no p'\n"
     "IF OBJECTPROPERTY(OBJECT_ID('t'), 'IsUserTable') = 1 AND OBJECT_ID('t', 'V') IS NULL PRINT 'a table'",
     {},
     0,
     {PrintText("there"), PrintText("no p"), PrintText("a table")}},
    {"SchemaOfAnObjectMustExist", {}, "CREATE TABLE Nowhere.t (a int)", {}, 2760},
    {"ObjectNameAndSchemaName",
     {"CREATE SCHEMA Hr", "CREATE TABLE Hr.People (a int)"},
     "SELECT OBJECT_NAME(OBJECT_ID('Hr.People')), OBJECT_SCHEMA_NAME(OBJECT_ID('Hr.People')), "
     "SCHEMA_NAME(SCHEMA_ID('Hr'))",
     {{"People", "Hr", "Hr"}}},
    // system procedures
    {"ExtendedPropertiesReadBack",
     {"CREATE TABLE dbo.t (id int)",
      "EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'The table', @level0type = N'SCHEMA', "
      "@level0name = N'dbo', @level1type = N'TABLE', @level1name = N't'",
      "EXEC sys.sp_addextendedproperty N'MS_Description', N'The id', N'SCHEMA', N'dbo', N'TABLE', N't', N'COLUMN', "
      "N'id'"},
     "SELECT objtype, objname, name, value FROM fn_listextendedproperty(NULL, 'schema', 'dbo', 'table', 't', "
     "'column', default)",
     {{"COLUMN", "id", "MS_Description", "The id"}}},
    {"ExtendedPropertyTwice",
     {"CREATE TABLE dbo.t (id int)", "EXEC sp_addextendedproperty N'Owner', N'me', N'SCHEMA', N'dbo', N'TABLE', N't'"},
     "EXEC sp_addextendedproperty N'Owner', N'me', N'SCHEMA', N'dbo', N'TABLE', N't'",
     {},
     15233},
    {"ExtendedPropertyOnAMissingColumn",
     {"CREATE TABLE dbo.t (id int)"},
     "EXEC sp_addextendedproperty N'Owner', N'me', N'SCHEMA', N'dbo', N'TABLE', N't', N'COLUMN', N'nope'",
     {},
     15135},
    {"ExtendedPropertyUpdatedAndDropped",
     {"CREATE TABLE dbo.t (id int)", "EXEC sp_addextendedproperty N'A', N'1', N'SCHEMA', N'dbo', N'TABLE', N't'",
      "EXEC sp_addextendedproperty N'B', N'2', N'SCHEMA', N'dbo', N'TABLE', N't'",
      "EXEC sp_updateextendedproperty N'A', N'3', N'SCHEMA', N'dbo', N'TABLE', N't'",
      "EXEC sp_dropextendedproperty N'B', N'SCHEMA', N'dbo', N'TABLE', N't'"},
     "SELECT name, value FROM fn_listextendedproperty(default, 'SCHEMA', 'dbo', 'TABLE', 't', NULL, NULL)",
     {{"A", "3"}}},
    {"RenameOfATableAndAColumn",
     {"CREATE TABLE dbo.Old (a int)", "INSERT INTO dbo.Old VALUES (5)", "EXEC sp_rename 'dbo.Old', 'New'",
      "EXEC sp_rename 'dbo.New.a', 'b', 'COLUMN'"},
     "SELECT b FROM dbo.New",
     {{"5"}}},
    {"RenameTellsItsCaution",
     {"CREATE TABLE dbo.T1 (a int)"},
     "EXEC sp_rename 'dbo.T1', 'T2'",
     {},
     0,
     {PrintText("Caution: Changing any part of an object name could break scripts and stored procedures.")}},
    {"RenameOfWhatIsNotThere", {}, "EXEC sp_rename 'dbo.Nothing', 'Else'", {}, 15248},
    {"RenameOntoATakenName",
     {"CREATE TABLE dbo.A1 (a int)", "CREATE TABLE dbo.A2 (a int)"},
     "EXEC sp_rename 'dbo.A1', 'A2'",
     {},
     15335},
    {"HelpTextShowsTheDefinition",
     {"CREATE VIEW dbo.v AS SELECT 1 AS one"},
     "EXEC sp_helptext 'dbo.v'",
     {{"CREATE VIEW dbo.v AS SELECT 1 AS one"}}},
    // upkeep
    {"StatisticsAndIndexes",
     {"CREATE TABLE t (a int)", "CREATE INDEX ix ON t (a)", "CREATE STATISTICS st ON t (a)", "UPDATE STATISTICS t",
      "DROP STATISTICS t.st", "ALTER DATABASE CURRENT SET RECOVERY SIMPLE WITH NO_WAIT", "CHECKPOINT",
      "DBCC FREEPROCCACHE WITH NO_INFOMSGS"},
     "SELECT name FROM sys.indexes WHERE object_id = OBJECT_ID('t')",
     {{"ix"}}},
    {"DropOfAMissingIndex", {"CREATE TABLE t (a int)"}, "DROP INDEX nope ON t", {}, 3701},
    {"IndexNameTwice", {"CREATE TABLE t (a int)", "CREATE INDEX ix ON t (a)"}, "CREATE INDEX ix ON t (a)", {}, 1913},
    {"DbccSaysItIsDone",
     {},
     "DBCC CHECKDB",
     {},
     0,
     {PrintText("DBCC execution completed. If DBCC printed error messages, contact your system administrator.")}},
    {"UnknownDbcc", {}, "DBCC NOSUCHTHING", {}, 2526},
    {"AlterOfAMissingDatabase", {}, "ALTER DATABASE NoSuchDb SET RECOVERY SIMPLE", {}, 5011},
    // security
    {"PermissionsAreRecorded",
     {"CREATE TABLE t (a int)", "CREATE ROLE Readers", "CREATE USER Ann WITHOUT LOGIN",
      "GRANT SELECT, INSERT ON dbo.t TO Readers", "DENY DELETE ON t TO Ann", "REVOKE INSERT ON t FROM Readers"},
     "SELECT state_desc, permission_name, grantee FROM sys.database_permissions ORDER BY permission_name",
     {{"DENY", "DELETE", "Ann"}, {"GRANT", "SELECT", "Readers"}}},
    {"GrantToNobody", {"CREATE TABLE t (a int)"}, "GRANT SELECT ON t TO Nobody", {}, 15151},
    {"RoleTwice", {"CREATE ROLE R1"}, "CREATE ROLE R1", {}, 15023},
    {"SchemaTwice", {"CREATE SCHEMA S1"}, "CREATE SCHEMA S1", {}, 2714},
    {"SchemaNotFirst", {}, "PRINT 'x'\nCREATE SCHEMA S2", {}, 111},
    // types
    {"UserTypesAndXmlSchemaCollections",
     {"CREATE TYPE dbo.Flag FROM bit NOT NULL",
      "CREATE XML SCHEMA COLLECTION dbo.Orders AS N'<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"/>'",
      "CREATE TABLE t (id int, doc xml(CONTENT dbo.Orders))", "INSERT INTO t VALUES (1, N'<a/>')"},
     "SELECT CAST(doc AS nvarchar(10)), TYPE_ID('dbo.Flag') FROM t",
     {{"<a/>", "257"}}},
    {"ColumnDefaults",
     {"CREATE TABLE t (id int, country char(2) NOT NULL CONSTRAINT DF_t_country DEFAULT ('GB'), n int NULL)",
      "ALTER TABLE t ADD CONSTRAINT DF_t_n DEFAULT (7) FOR n", "INSERT INTO t (id) VALUES (1)",
      "INSERT INTO t (id, n) VALUES (2, NULL)"},
     "SELECT id, country, n FROM t ORDER BY id",
     {{"1", "GB", "7"}, {"2", "GB", "<null>"}}},
    {"DefaultForAMissingColumn", {"CREATE TABLE t (id int)"}, "ALTER TABLE t ADD DEFAULT (1) FOR nope", {}, 1752},
    {"CompoundAssignment",
     {},
     "DECLARE @s nvarchar(20) = N'a', @n int = 5\nSET @s += N'b'\nSET @n -= 2\nSELECT @s, @n",
     {{"ab", "3"}}},
    {"UserTypesInTheCatalogue",
     {"CREATE TYPE dbo.Code FROM varchar(10)", "CREATE XML SCHEMA COLLECTION dbo.Docs AS N'<a/>'"},
     "IF NOT EXISTS (SELECT * FROM sys.types WHERE is_user_defined = 1 AND name = N'Code') PRINT 'no type'\n"
     "IF EXISTS (SELECT * FROM sys.xml_schema_collections WHERE name = N'Docs') PRINT 'collection'\n"
     "IF NOT EXISTS (SELECT * FROM sys.foreign_keys WHERE name = N'FK_x') PRINT 'no key'",
     {},
     0,
     {PrintText("collection"), PrintText("no key")}},
    {"TypeTwice", {"CREATE TYPE dbo.Code FROM varchar(10)"}, "CREATE TYPE dbo.Code FROM varchar(10)", {}, 219},
    {"SetStatisticsTimeAndIo", {}, "SET STATISTICS TIME, IO ON\nSET STATISTICS IO OFF\nSELECT 1", {{"1"}}},
    {"SetStatisticsOfAnUnknownKind", {}, "SET STATISTICS TIME, NOTHING ON", {}, 102},
};

class TsqlStatements : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        server_ = new testsupport::StandIn();
        // the server's own folder, for databases made without file clauses
        if (!server_->isReal()) std::filesystem::create_directories(server_->serverPath("C:\\var\\opt\\mssql\\data"));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static inline testsupport::StandIn* server_ = nullptr;
};

TEST_P(TsqlStatements, AnswerAsSqlServer) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // each case makes a database of its own on the stand-in
    const Case& c = GetParam();
    const std::string database = std::string("case_") + c.name;
    {
        ClientSession master(*server_, "master");
        ASSERT_TRUE(master.execute("CREATE DATABASE [" + database + "]").ok);
    }
    ClientSession session(*server_, database);
    SCOPED_TRACE(c.check);
    for (const char* batch : c.setup) {
        const auto r = session.execute(batch);
        ASSERT_TRUE(r.ok) << batch << ": " << r.message;
    }
    const auto r = session.execute(c.check);
    if (c.error == 0) {
        EXPECT_TRUE(r.ok) << r.message;
    } else {
        EXPECT_EQ(r.nativeError, c.error) << r.message;
    }
    EXPECT_EQ(r.rows, c.rows);
    if (!c.messages.empty()) {
        EXPECT_EQ(r.messages, c.messages);
    }
}

// An error is told at the line of the batch where it stands, through the
// query tool, a SET STATISTICS one too.
TEST_F(TsqlStatements, ErrorsAreToldAtTheirOwnLine) {
    if (!testsupport::FileExists(testsupport::QueryToolProgram())) GTEST_SKIP() << "isqlw is not built";
    testsupport::TempFolder folder;
    testsupport::WriteFile(folder.file("errors.sql"),
                           "SET NOCOUNT ON\nSET STATISTICS TIME, IO ON\nSET STATISTICS IO, NOTHING ON\ngo\n"
                           "PRINT 'next'\n\nSET BOGUS ON\ngo\n");
    testsupport::ProcessRun run = server_->queryToolRun(testsupport::QueryToolProgram(), "master",
                                                        folder.file("errors.sql"), folder.file("errors.out"));
    run.timeoutSeconds = 120;
    testsupport::RunProcess(run);
    const std::string out = testsupport::ReadFile(folder.file("errors.out"));
    EXPECT_NE(out.find("Msg 102, Level 15, State 1, Server "), std::string::npos) << out;
    EXPECT_NE(out.find(", Line 3\r\nIncorrect syntax near 'NOTHING'.\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find(", Line 3\r\n'BOGUS' is not a recognized SET option.\r\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, TsqlStatements, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& each) { return std::string(each.param.name); });

}  // namespace
