#include "isqlw/script_batches.h"

namespace isqlw {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsSeparator(const std::string& s, std::size_t begin, std::size_t end) {
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return end - begin == 2 && (s[begin] == 'g' || s[begin] == 'G') && (s[begin + 1] == 'o' || s[begin + 1] == 'O');
}

}  // namespace

std::vector<Batch> SplitBatches(const std::string& script) {
    std::vector<Batch> batches(1);
    std::size_t at = 0;
    while (at < script.size()) {
        std::size_t end = script.find('\n', at);
        const std::size_t next = end == std::string::npos ? script.size() : end + 1;
        if (end == std::string::npos) end = script.size();
        if (IsSeparator(script, at, end)) {
            batches.emplace_back();
        } else {
            Batch& batch = batches.back();
            std::size_t lineEnd = end;
            if (lineEnd > at && script[lineEnd - 1] == '\r') --lineEnd;
            batch.text.append(script, at, lineEnd - at);
            batch.text += '\n';
            ++batch.lines;
            for (std::size_t k = at; k < end && batch.blank; ++k) {
                if (!IsBlank(script[k])) batch.blank = false;
            }
        }
        at = next;
    }
    return batches;
}

}  // namespace isqlw
