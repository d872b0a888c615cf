#pragma once

#include <memory>
#include <string>

namespace dbaccess {

class Recordset;

// One connection to a server through the ODBC driver the connection string
// names. Every call is synchronous. Failures throw modTalmerin::Failure with
// the numbers of failure_numbers.h.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens with the connection string as it stands; the login travels in the
    // string only. Returns with the connection open.
    void Open(const std::string& connectionString);

    // Bounds each later statement, in seconds (0: no bound).
    void SetCommandTimeout(int seconds);
    int CommandTimeout() const { return commandTimeout_; }

    // Runs the statement and returns the row set of its first result, or
    // nullptr when it produced none; the other results are released.
    // `options` is kOptionUnspecified or kCommandText; both run the text.
    std::unique_ptr<Recordset> Execute(const std::string& text, int options = -1);

    void Close();
    int State() const;  // kStateOpen or kStateClosed

    // The ODBC handles, for the other parts of this layer only.
    struct Handles;
    Handles& Native();

private:
    friend class Recordset;
    // Execute without its own operation, for a row set's open.
    std::unique_ptr<Recordset> Run(const std::string& text, int options);

    std::unique_ptr<Handles> handles_;
    int commandTimeout_ = 30;
};

}  // namespace dbaccess
