// A table's rows, in the order they came, each with an id of its own that it
// keeps while it lives (an UPDATE changes its values, not its id) and that no
// later row of the table takes. A reader that lets the table go between
// reads goes on after the last row it read, whatever other sessions inserted
// or deleted meanwhile: each row that stays is read once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "standin/engine/values.h"

namespace standin {

class TableRows {
public:
    struct Row {
        uint64_t id = 0;
        std::vector<Value> values;
    };

    void add(std::vector<Value> values) { rows_.push_back(Row{nextId_++, std::move(values)}); }
    // Up to `most` rows after the one of id `after` (0: from the first), their
    // values added to `out`; the id of the last one taken, or `after`.
    uint64_t readAfter(uint64_t after, size_t most, std::vector<std::vector<Value>>& out) const;
    std::vector<std::vector<Value>> values() const;
    // Removes the rows `gone` tells (nothing when it throws); how many went.
    size_t removeIf(const std::function<bool(const std::vector<Value>&)>& gone);
    // All rows go; the ids drawn are not given again.
    void clear() { rows_.clear(); }
    // Rows put back by a rollback: the ids drawn since are not given again.
    void drawnAlready(const TableRows& later) { nextId_ = std::max(nextId_, later.nextId_); }

    size_t size() const { return rows_.size(); }
    std::vector<Row>::iterator begin() { return rows_.begin(); }
    std::vector<Row>::iterator end() { return rows_.end(); }

private:
    std::vector<Row> rows_;  // by id
    uint64_t nextId_ = 1;
};

}  // namespace standin
