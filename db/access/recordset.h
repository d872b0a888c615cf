#pragma once

#include <memory>
#include <optional>
#include <string>

namespace dbaccess {

class Connection;

// A forward-only row set, positioned on its first row once open. Eof() is
// true past the last row; Bof() and Eof() are both true only for an empty
// one. Use of a closed row set throws Failure(kObjectClosed).
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Runs the query on the active connection (cursor type, lock type and
    // options unspecified) and keeps its first result.
    void Open(const std::string& source, Connection& activeConnection);

    bool Eof() const;
    bool Bof() const;
    // The current row's value of the column (names compared case-free);
    // nullopt for a null value.
    std::optional<std::string> Field(const std::string& column) const;
    void MoveNext();
    void Close();
    int State() const;  // kStateOpen or kStateClosed

    struct Rows;

private:
    friend class Connection;
    bool PastLastRow() const;  // the row set is open
    std::unique_ptr<Rows> rows_;
};

}  // namespace dbaccess
