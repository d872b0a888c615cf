// The query tool's printed form of each type, through the driver from the
// stand-in, as SQL Server's own query tools print them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/standin_harness.h"

namespace {

// What the query tool writes for the script, run through the driver
// against a stand-in of the test's own.
std::string Printed(const std::string& script) {
    testsupport::StandIn server;
    testsupport::TempFolder folder("isqlw-types");
    testsupport::WriteFile(folder.file("types.sql"), script);
    testsupport::ProcessRun run = server.queryToolRun(testsupport::QueryToolProgram(), "master",
                                                      folder.file("types.sql"), folder.file("out.txt"));
    run.timeoutSeconds = 60;
    const testsupport::ProcessResult r = testsupport::RunProcess(run);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return testsupport::ReadFile(folder.file("out.txt"));
}

TEST(TextOutputTypes, EachTypeIsPrintedAsSqlServersQueryToolsPrintIt) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the stand-in's tables of the test's own
    // 5.00 with its scale, the GUID upper-case without braces, the datetime
    // with its milliseconds, each as wide as SQL Server's display size
    EXPECT_EQ(Printed("create table typed (amount decimal(10,2), id uniqueidentifier, stamp datetime, "
                      "flag bit, big bigint, tiny tinyint, ratio float, day date)\n"
                      "insert into typed values (5, '6f9619ff-8b86-d011-b42d-00c04fc964ff', "
                      "'2024-01-02 03:04:05.123', 1, 9007199254740993, 200, 1.5, '2024-01-02')\n"
                      "select * from typed\n"),
              "1> 2> 3> 4> (1 row affected)\r\n"
              " amount       id                                   stamp                   flag big                  "
              "tiny ratio                    day\r\n"
              " ------------ ------------------------------------ ----------------------- ---- -------------------- "
              "---- ------------------------ ----------\r\n"
              " 5.00         6F9619FF-8B86-D011-B42D-00C04FC964FF 2024-01-02 03:04:05.123 1    9007199254740993     "
              "200  1.5                      2024-01-02\r\n"
              "\r\n"
              "(1 row affected)\r\n"
              "1> ");
}

// money with its four places, time and datetimeoffset with their fractions
// and offset, each as wide as SQL Server's display size; xml as any text of
// no bound
// money with its four places, time and datetimeoffset with their fractions
// and offset, each as wide as SQL Server's display size; xml as text of no
// bound, as wide as its name
TEST(TextOutputTypes, MoneyTimesOffsetsAndXmlArePrintedAsSqlServersQueryToolsPrintThem) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    EXPECT_EQ(
        Printed("create table newer (m money, sm smallmoney, t time, t0 time(0), o datetimeoffset, x xml)\n"
                "insert into newer values ($12.5, -1, '12:34:56.1234567', '12:34:56', "
                "'2024-01-02 12:34:56.1234567 +01:00', N'<a b=\"1\"/>')\n"
                "insert into newer values (null, null, null, null, null, null)\n"
                "select * from newer\n"),
        "1> 2> 3> 4> 5> (1 row affected)\r\n"
        "(1 row affected)\r\n"
        " m                     sm           t                t0       o                                  x\r\n"
        " --------------------- ------------ ---------------- -------- ---------------------------------- "
        "----\r\n"
        " 12.5000               -1.0000      12:34:56.1234567 12:34:56 2024-01-02 12:34:56.1234567 +01:00 "
        "<a b=\"1\"/>\r\n"
        " NULL                  NULL         NULL             NULL     NULL                               NULL\r\n"
        "\r\n"
        "(2 rows affected)\r\n"
        "1> ");
}

}  // namespace
