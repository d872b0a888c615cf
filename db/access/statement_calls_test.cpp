#include "db/access/statement_calls.h"

#include <gtest/gtest.h>

#include "db/access/access_test_fixture.h"
#include "db/access/odbc_handles.h"
#include "platform/loaded_library.h"

namespace dbaccess::testing {
namespace {

class StatementCallsTest : public AccessTest {};

// The driver manager exports the same names: each call must be the driver's
// own, on the driver's handle.
TEST_F(StatementCallsTest, DriverCallsAreTheDriversOwn) {
    std::unique_ptr<Connection> c = Open();
    Connection::Handles& h = c->Native();
    SQLHSTMT statement = SQL_NULL_HSTMT;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h.connection, &statement)));
    const std::optional<StatementCalls> driver = DriverCalls(h.connection, statement);
    ASSERT_TRUE(driver.has_value());
    const StatementCalls manager = ManagerCalls(statement);
    EXPECT_EQ(manager.statement, statement);
    EXPECT_NE(driver->statement, statement);
    EXPECT_NE(driver->statement, nullptr);
    EXPECT_NE(driver->execDirect, manager.execDirect);
    EXPECT_NE(driver->moreResults, manager.moreResults);
    EXPECT_NE(driver->numResultCols, manager.numResultCols);
    EXPECT_NE(driver->colAttribute, manager.colAttribute);
    EXPECT_NE(driver->bindCol, manager.bindCol);
    EXPECT_NE(driver->fetch, manager.fetch);
    EXPECT_NE(driver->getData, manager.getData);
    EXPECT_NE(driver->rowCount, manager.rowCount);
    EXPECT_NE(driver->freeStmt, manager.freeStmt);
    EXPECT_NE(driver->getDiagRec, manager.getDiagRec);
    EXPECT_NE(driver->getDiagField, manager.getDiagField);
    const platform::LoadedLibrary freeTds("libtdsodbc.so");
    EXPECT_EQ(reinterpret_cast<platform::LibraryFunction>(driver->moreResults), freeTds.Function("SQLMoreResults"));
    // The driver answers on its handle: a statement that has not run has no
    // result columns.
    SQLSMALLINT columns = -1;
    EXPECT_TRUE(SQL_SUCCEEDED(driver->numResultCols(driver->statement, &columns)));
    EXPECT_EQ(columns, 0);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

}  // namespace
}  // namespace dbaccess::testing
