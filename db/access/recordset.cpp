#include "db/access/recordset.h"

#include <algorithm>

#include "db/access/connection.h"
#include "db/access/failure_mapping.h"
#include "db/access/failure_numbers.h"
#include "db/access/odbc_handles.h"
#include "db/access/operation_hook.h"
#include "platform/text_encoding.h"

namespace dbaccess {

namespace {

bool SameName(const std::string& a, const std::string& b) {
    return a == b || platform::UpperCase(a) == platform::UpperCase(b);
}

DatabaseFailure NoCurrentRecord() {
    return DatabaseFailure(kNoCurrentRecord,
                           "Either BOF or EOF is True, or the current record has been deleted. "
                           "Requested operation requires a current record.",
                           {});
}

}  // namespace

Recordset::Rows::Rows(Connection::Handles& connection) : owner(&connection) { owner->rowSets.push_back(this); }

Recordset::Rows::~Rows() { Release(); }

void Recordset::Rows::Release() {
    if (owner == nullptr) return;
    auto& list = owner->rowSets;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    owner = nullptr;
}

Recordset::Recordset() = default;

Recordset::~Recordset() = default;

void Recordset::Open(const std::string& source, Connection& activeConnection) {
    AtOperation(Operation::RecordsetOpen, source);
    if (State() == kStateOpen) throw ObjectOpenFailure();
    std::unique_ptr<Recordset> result = activeConnection.Run(source, kOptionUnspecified);
    rows_ = result ? std::move(result->rows_) : nullptr;
}

bool Recordset::Eof() const {
    AtOperation(Operation::Fetch);
    if (State() != kStateOpen) throw ObjectClosedFailure();
    return PastLastRow();
}

bool Recordset::PastLastRow() const { return rows_->position >= rows_->values.size(); }

bool Recordset::Bof() const {
    AtOperation(Operation::Fetch);
    if (State() != kStateOpen) throw ObjectClosedFailure();
    return rows_->values.empty();
}

std::optional<std::string> Recordset::Field(const std::string& column) const {
    AtOperation(Operation::FieldRead, column);
    if (State() != kStateOpen) throw ObjectClosedFailure();
    const auto& columns = rows_->columns;
    const auto found =
        std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return SameName(c.name, column); });
    if (found == columns.end()) {
        throw DatabaseFailure(kItemNotFound,
                              "Item cannot be found in the collection corresponding to the "
                              "requested name or ordinal.",
                              {});
    }
    if (PastLastRow()) throw NoCurrentRecord();
    return rows_->values[rows_->position][static_cast<std::size_t>(found - columns.begin())];
}

void Recordset::MoveNext() {
    AtOperation(Operation::Fetch);
    if (State() != kStateOpen) throw ObjectClosedFailure();
    if (PastLastRow()) throw NoCurrentRecord();
    ++rows_->position;
}

void Recordset::Close() {
    AtOperation(Operation::Close);
    if (State() != kStateOpen) throw ObjectClosedFailure();
    rows_.reset();
}

int Recordset::State() const { return rows_ && rows_->owner != nullptr ? kStateOpen : kStateClosed; }

}  // namespace dbaccess
