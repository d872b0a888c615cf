// The query tool's printed form of each type, through the driver from the
// stand-in, as SQL Server's own query tools print them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/standin_harness.h"

namespace {

TEST(TextOutputTypes, EachTypeIsPrintedAsSqlServersQueryToolsPrintIt) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the stand-in's tables of the test's own
    testsupport::StandIn server;
    testsupport::TempFolder folder("isqlw-types");
    testsupport::WriteFile(folder.file("types.sql"),
                           "create table typed (amount decimal(10,2), id uniqueidentifier, stamp datetime, "
                           "flag bit, big bigint, tiny tinyint, ratio float, day date)\n"
                           "insert into typed values (5, '6f9619ff-8b86-d011-b42d-00c04fc964ff', "
                           "'2024-01-02 03:04:05.123', 1, 9007199254740993, 200, 1.5, '2024-01-02')\n"
                           "select * from typed\n");
    testsupport::ProcessRun run;
    run.argv = {testsupport::QueryToolProgram(),
                "/d",
                "master",
                "/U",
                server.login(),
                "/P",
                server.password(),
                "/i",
                folder.file("types.sql"),
                "/o",
                folder.file("out.txt")};
    run.environment = server.clientEnvironment();
    run.timeoutSeconds = 60;
    const testsupport::ProcessResult r = testsupport::RunProcess(run);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // 5.00 with its scale, the GUID upper-case without braces, the datetime
    // with its milliseconds, each as wide as SQL Server's display size
    EXPECT_EQ(testsupport::ReadFile(folder.file("out.txt")),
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

}  // namespace
