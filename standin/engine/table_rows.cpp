#include "standin/engine/table_rows.h"

#include <algorithm>

namespace standin {

uint64_t TableRows::readAfter(uint64_t after, size_t most, std::vector<std::vector<Value>>& out) const {
    auto at = std::upper_bound(rows_.begin(), rows_.end(), after, [](uint64_t id, const Row& r) { return id < r.id; });
    for (; at != rows_.end() && most > 0; ++at, --most) {
        out.push_back(at->values);
        after = at->id;
    }
    return after;
}

std::vector<std::vector<Value>> TableRows::values() const {
    std::vector<std::vector<Value>> out;
    out.reserve(rows_.size());
    for (const Row& r : rows_) out.push_back(r.values);
    return out;
}

size_t TableRows::removeIf(const std::function<bool(const std::vector<Value>&)>& gone) {
    std::vector<Row> kept;
    for (const Row& r : rows_) {
        if (!gone(r.values)) kept.push_back(r);
    }
    const size_t removed = rows_.size() - kept.size();
    rows_ = std::move(kept);
    return removed;
}

}  // namespace standin
