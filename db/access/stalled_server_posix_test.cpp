#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/failure.h"
#include "db/access/access_test_fixture.h"
#include "db/access/connection.h"
#include "db/access/failure_numbers.h"
#include "db/access/recordset.h"

namespace dbaccess::testing {
namespace {

using namespace std::chrono_literals;

class StalledServerTest : public AccessTest {};

// A server that stops answering, a cancel included: the driver's own wait
// for the cancel's answer would hold the statement a second time-out; the
// connection ends a few seconds after the first, and the statement fails as
// timed out. The connection is no longer usable.
TEST_F(StalledServerTest, AStatementEndsAFewSecondsAfterItsTimeout) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // its faults
    constexpr int kTimeout = 12;
    Server().setFaults({testsupport::Fault::Stall("select 77", 120)});
    std::unique_ptr<Connection> connection = Open();
    connection->SetCommandTimeout(kTimeout);

    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    try {
        connection->Execute("select 77");
    } catch (const modTalmerin::Failure& failure) {
        failed = true;
        EXPECT_EQ(failure.Number, kAbortLimitReached) << failure.Description;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    Server().clearFaults();

    EXPECT_TRUE(failed);
    EXPECT_GE(took, std::chrono::seconds(kTimeout));
    EXPECT_LT(took, std::chrono::seconds(kTimeout) + 8s) << "the driver waited for the cancel's answer";
}

// A server that answers within the time-out is not cut off, however long
// the connection stood idle before.
TEST_F(StalledServerTest, AnAnswerInTimeKeepsTheConnection) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    Server().setFaults({testsupport::Fault::Delay("select 78", 3)});
    std::unique_ptr<Connection> connection = Open();
    connection->SetCommandTimeout(4);
    std::this_thread::sleep_for(6s);  // idle longer than time-out and grace

    EXPECT_NO_THROW(connection->Execute("select 78"));
    Server().clearFaults();
    EXPECT_NO_THROW(connection->Execute("select 79"));
}

}  // namespace
}  // namespace dbaccess::testing
