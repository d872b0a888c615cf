#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/access/diagnostics.h"
#include "db/access/odbc_text.h"
#include "db/access/result_rows.h"

namespace dbaccess {

class Connection;

// Receives everything a batch gives back, in the order the server sent it.
class BatchOutput {
public:
    virtual ~BatchOutput() = default;
    // A server message (error or information, PRINT included) or a
    // message of the driver.
    virtual void OnMessage(const Message& message) = 0;
    virtual void OnResultSet(const std::vector<Column>& columns) = 0;
    virtual void OnRow(const std::vector<std::optional<std::string>>& values) = 0;
    // The end of the current result set, with the number of its rows and
    // whether the server told that count (it does not under SET NOCOUNT ON).
    virtual void OnResultSetEnd(long long rows, bool countTold) = 0;
    // A statement without result set that told how many rows it touched.
    virtual void OnRowsAffected(long long rows) = 0;
};

// A batch's text in the form it goes to the driver in: as it was, UTF-8,
// where the driver reads narrow text as UTF-8 and the text is UTF-8
// throughout; otherwise in wide characters.
struct BatchText {
    bool wide = true;
    WideText text;     // when wide
    std::string utf8;  // when not
};

// Puts UTF-8 text in that form, `narrowIsUtf8` telling whether the driver
// reads narrow text as UTF-8; it can be done before the batch's turn.
BatchText ToBatchText(std::string utf8, bool narrowIsUtf8);

// Runs one batch on the open connection, under its command time-out, and
// walks every one of its results. Returns true when no error came back.
// Throws Failure(kObjectClosed) when the connection is not open; every
// other failure arrives as a message.
bool RunBatch(Connection& connection, const std::string& text, BatchOutput& output);
// The same for text put in the driver's form already.
bool RunBatch(Connection& connection, const BatchText& text, BatchOutput& output);

}  // namespace dbaccess
