#pragma once

// The ODBC side of Connection and Recordset, shared by this layer's own
// sources only.

#include "platform/odbc.h"

#include <optional>
#include <string>
#include <vector>

#include "db/access/connection.h"
#include "db/access/recordset.h"
#include "db/access/result_rows.h"
#include "db/access/stall_watch.h"
#include "db/access/statement_calls.h"

namespace dbaccess {

struct Connection::Handles {
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    bool open = false;
    SQLHSTMT batch = SQL_NULL_HSTMT;  // reused by every batch run
    // Whether the driver read narrow text as UTF-8 when it logged in.
    bool narrowTextIsUtf8 = false;
    // The driver's own calls on `batch`, once looked up; nullopt when they
    // cannot be called.
    bool batchDriverLooked = false;
    std::optional<StatementCalls> batchDriver;
    std::vector<Recordset::Rows*> rowSets;  // open row sets, closed with the connection
    // The connection's sockets watched while a statement runs; none where
    // they cannot be told.
    std::unique_ptr<StallWatch> stallWatch;

    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    ~Handles();
    void Disconnect();  // also closes the row sets; leaves the handles freed
};

// A row set holds its rows in full, read when it opens, so that the
// connection is free for the next statement while the rows are walked (the
// session list is walked while KILL statements run).
struct Recordset::Rows {
    Connection::Handles* owner = nullptr;
    std::vector<Column> columns;
    std::vector<std::vector<std::optional<std::string>>> values;
    std::size_t position = 0;

    explicit Rows(Connection::Handles& connection);
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    ~Rows();
    void Release();  // leaves the connection's list: the row set is closed
};

}  // namespace dbaccess
