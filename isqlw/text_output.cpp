#include "isqlw/text_output.h"

#include <algorithm>

#include "platform/text_encoding.h"

namespace isqlw {

namespace {

// Wider columns are not padded further: a value is never cut.
constexpr std::size_t kWidestPadding = 80;
constexpr const char* kLineEnd = "\r\n";

}  // namespace

void TextOutput::Line(const std::string& line) {
    text_ += line;
    text_ += kLineEnd;
}

void TextOutput::Prompts(int count) {
    for (int i = 1; i <= count; ++i) {
        text_ += std::to_string(i);
        text_ += "> ";
    }
}

void TextOutput::ToolError(int number, const std::string& text) {
    dbaccess::Message m;
    m.number = number;
    m.severity = 16;
    m.state = 1;
    m.text = text;
    OnMessage(m);
}

void TextOutput::OnMessage(const dbaccess::Message& message) {
    const std::string text = message.ServerText();
    if (message.IsInformation()) {
        Line(text);
        return;
    }
    Line("Msg " + std::to_string(message.number) + ", Level " +
         std::to_string(message.severity >= 0 ? message.severity : 16) + ", State " +
         std::to_string(message.state > 0 ? message.state : 1) + ", Server " +
         (message.server.empty() ? server_ : message.server) + ", Line " + std::to_string(message.line));
    Line(text);
}

void TextOutput::Cells(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        line += ' ';
        line += cells[i];
        if (i + 1 < cells.size()) {
            const std::size_t length = platform::CharacterCount(cells[i]);
            if (length < widths_[i]) line.append(widths_[i] - length, ' ');
        }
    }
    Line(line);
}

void TextOutput::OnResultSet(const std::vector<dbaccess::Column>& columns) {
    widths_.clear();
    std::vector<std::string> names;
    std::vector<std::string> rules;
    for (const dbaccess::Column& c : columns) {
        const std::size_t width =
            std::max<std::size_t>({platform::CharacterCount(c.name), std::min(c.displaySize, kWidestPadding), 4});
        widths_.push_back(width);
        names.push_back(c.name);
        rules.emplace_back(width, '-');
    }
    Cells(names);
    Cells(rules);
}

void TextOutput::OnRow(const std::vector<std::optional<std::string>>& values) {
    std::vector<std::string> cells;
    cells.reserve(values.size());
    for (const auto& v : values) cells.push_back(v ? *v : "NULL");
    Cells(cells);
}

void TextOutput::OnResultSetEnd(long long rows, bool countTold) {
    Line("");
    if (countTold) RowCount(rows);
}

void TextOutput::OnRowsAffected(long long rows) { RowCount(rows); }

void TextOutput::RowCount(long long rows) {
    Line("(" + std::to_string(rows) + (rows == 1 ? " row affected)" : " rows affected)"));
}

}  // namespace isqlw
