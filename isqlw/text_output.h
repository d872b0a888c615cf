#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/access/batch.h"

namespace isqlw {

// Writes what the server gives back as the classic command-line query tools
// do: line prompts, result sets as text with "(N rows affected)", errors as
// "Msg <n>, Level <l>, State <s>, Server <name>, Line <n>" over their text,
// informational messages as their text alone.
class TextOutput : public dbaccess::BatchOutput {
public:
    // `server` stands in for the server's name where a message gives none.
    explicit TextOutput(std::string server) : server_(std::move(server)) {}

    // The prompts "1> 2> ... count> " of a batch's lines.
    void Prompts(int count);
    // A failure of the tool itself, in the form of a server error.
    void ToolError(int number, const std::string& text);

    void OnMessage(const dbaccess::Message& message) override;
    void OnResultSet(const std::vector<dbaccess::Column>& columns) override;
    void OnRow(const std::vector<std::optional<std::string>>& values) override;
    void OnResultSetEnd(long long rows, bool countTold) override;
    void OnRowsAffected(long long rows) override;

    const std::string& Text() const { return text_; }

private:
    void Line(const std::string& line);
    void Cells(const std::vector<std::string>& cells);
    void RowCount(long long rows);

    std::string server_;
    std::string text_;
    std::vector<std::size_t> widths_;
};

}  // namespace isqlw
