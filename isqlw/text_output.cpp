#include "isqlw/text_output.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/text_encoding.h"

namespace isqlw {

namespace {

// Wider columns are not padded further: a value is never cut.
constexpr std::size_t kWidestPadding = 80;
constexpr const char* kLineEnd = "\r\n";
// What is held before it goes to the sink.
constexpr std::size_t kSpillBytes = std::size_t{64} * 1024;

// The prompts of a batch's first lines, "1> 2> ... ", written out once: most
// batches take all theirs from here.
class FirstPrompts {
public:
    static constexpr int kCount = 1000;

    FirstPrompts() {
        for (int i = 1; i <= kCount; ++i) {
            text_ += std::to_string(i);
            text_ += "> ";
            ends_[static_cast<std::size_t>(i)] = text_.size();
        }
    }
    // The prompts 1 to `count` (at most kCount) are the text's first `Length(count)` bytes.
    std::size_t Length(int count) const { return ends_[static_cast<std::size_t>(count)]; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    std::size_t ends_[kCount + 1] = {};
};

}  // namespace

void TextOutput::Spill() {
    if (sink_ != nullptr && text_.size() >= kSpillBytes) Flush();
}

void TextOutput::Flush() {
    if (sink_ == nullptr || text_.empty()) return;
    sink_->Write(text_);
    text_.clear();
}

void TextOutput::Line(const std::string& line) {
    text_ += line;
    EndLine();
}

void TextOutput::EndLine() {
    text_ += kLineEnd;
    endsWithPrompt_ = false;
    Spill();
}

void TextOutput::Prompts(int count) {
    static const FirstPrompts first;
    const int written = std::min(count, FirstPrompts::kCount);
    if (written > 0) {
        text_.append(first.Text(), 0, first.Length(written));
        endsWithPrompt_ = true;
        Spill();
    }
    for (int i = written + 1; i <= count; ++i) {
        text_ += std::to_string(i);
        text_ += "> ";
        endsWithPrompt_ = true;
        Spill();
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

void TextOutput::Cell(const std::string& cell, std::size_t column, bool last) {
    text_ += ' ';
    text_ += cell;
    if (last) return;
    const std::size_t length = platform::CharacterCount(cell);
    if (length < widths_[column]) text_.append(widths_[column] - length, ' ');
}

void TextOutput::Cells(const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) Cell(cells[i], i, i + 1 == cells.size());
    EndLine();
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
    static const std::string kNull = "NULL";
    for (std::size_t i = 0; i < values.size(); ++i) Cell(values[i] ? *values[i] : kNull, i, i + 1 == values.size());
    EndLine();
}

void TextOutput::OnResultSetEnd(long long rows, bool countTold) {
    EndLine();
    if (countTold) RowCount(rows);
}

void TextOutput::OnRowsAffected(long long rows) { RowCount(rows); }

// Made whole and written into the held text at once: a script of small
// statements has one count a statement.
void TextOutput::RowCount(long long rows) {
    constexpr std::string_view kOne = " row affected)";
    constexpr std::string_view kMany = " rows affected)";
    char line[48] = {'('};
    char* end = std::to_chars(line + 1, line + 24, rows).ptr;
    const std::string_view words = rows == 1 ? kOne : kMany;
    end = std::copy(words.begin(), words.end(), end);
    text_.append(line, end);
    EndLine();
}

}  // namespace isqlw
