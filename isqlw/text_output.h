#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/access/batch.h"

namespace isqlw {

// Where the text goes as it is written.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void Write(const std::string& text) = 0;
};

// Writes what the server gives back as the classic command-line query tools
// do: line prompts, result sets as text with "(N rows affected)", errors as
// "Msg <n>, Level <l>, State <s>, Server <name>, Line <n>" over their text,
// informational messages as their text alone.
class TextOutput : public dbaccess::BatchOutput {
public:
    // `server` stands in for the server's name where a message gives none.
    // With a sink the text goes there in pieces of whole lines, the rest on
    // Flush; without one it stays in Text().
    explicit TextOutput(std::string server, TextSink* sink = nullptr) : server_(std::move(server)), sink_(sink) {}

    // The prompts "1> 2> ... count> " of a batch's lines.
    void Prompts(int count);
    // A failure of the tool itself, in the form of a server error.
    void ToolError(int number, const std::string& text);

    void OnMessage(const dbaccess::Message& message) override;
    void OnResultSet(const std::vector<dbaccess::Column>& columns) override;
    void OnRow(const std::vector<std::optional<std::string>>& values) override;
    void OnResultSetEnd(long long rows, bool countTold) override;
    void OnRowsAffected(long long rows) override;

    // Hands what is still held to the sink.
    void Flush();
    // Whether the last thing written was a prompt.
    bool EndsWithPrompt() const { return endsWithPrompt_; }

    const std::string& Text() const { return text_; }

private:
    void Line(const std::string& line);
    void EndLine();  // the line held so far ends
    void Cell(const std::string& cell, std::size_t column, bool last);
    void Cells(const std::vector<std::string>& cells);
    void RowCount(long long rows);
    void Spill();

    std::string server_;
    TextSink* sink_;
    std::string text_;
    bool endsWithPrompt_ = false;
    std::vector<std::size_t> widths_;
};

}  // namespace isqlw
