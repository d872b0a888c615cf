#include "standin/engine/transactions.h"

#include <algorithm>
#include <mutex>

#include "standin/sql/sql_parser.h"
#include "standin/text.h"

namespace standin {

namespace {

// ENVCHANGE types of a transaction.
constexpr uint8_t kBeganTransaction = 8;
constexpr uint8_t kCommittedTransaction = 9;
constexpr uint8_t kRolledBackTransaction = 10;

}  // namespace

void Transaction::begin(ServerState& state, TokenWriter& out, const std::string& name) {
    if (count_++ > 0) return;  // nested: only the count goes up
    {
        std::lock_guard<std::recursive_mutex> lock(state.mutex());
        descriptor_ = state.newTransactionDescriptor();
        held_.clear();  // what one before held, ended at once by a commit that begins this
    }
    layers_.assign(1, Layer{name, {}});
    out.transactionChange(kBeganTransaction, descriptor_, 0);
}

void Transaction::commit(TokenWriter& out) {
    if (count_ == 0)
        throw MakeError(3902, 16, 1, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    if (--count_ > 0) return;  // an inner commit only counts down
    end(out, kCommittedTransaction);
}

void Transaction::rollback(ServerState& state, TokenWriter& out, const std::string& name) {
    if (count_ == 0) {
        throw MakeError(3903, 16, 1, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    }
    size_t first = 0;
    if (!name.empty()) {
        // names are compared exactly, whatever the collation
        size_t i = layers_.size();
        while (i > 0 && layers_[i - 1].name != name) --i;
        if (i == 0) {
            throw MakeError(6401, 16, 1,
                            "Cannot roll back " + name + ". No transaction or savepoint of that name was found.");
        }
        first = i - 1;
    }
    restore(state, first);
    if (first > 0) {  // back to a savepoint, which stays
        layers_.resize(first + 1);
        layers_[first].saved.clear();
        return;
    }
    count_ = 0;
    end(out, kRolledBackTransaction);
}

void Transaction::save(const std::string& name) {
    if (count_ == 0) throw MakeError(628, 16, 0, "Cannot issue SAVE TRANSACTION when there is no active transaction.");
    layers_.push_back(Layer{name, {}});
}

void Transaction::abandon(ServerState& state) {
    if (count_ == 0) return;
    restore(state, 0);
    count_ = 0;
    layers_.clear();
}

void Transaction::willChange(const Database& db, const std::string& key) {
    if (count_ == 0) return;
    if (SameName(db.name, "tempdb") && key.compare(0, 2, "##") == 0) held_.insert(key);
    Layer& top = layers_.back();
    for (const Saved& s : top.saved) {
        if (s.databaseId == db.id && s.key == key) return;  // its state before this layer is kept already
    }
    const auto it = db.objects.find(key);
    top.saved.push_back(Saved{db.id, NameKey(db.name), key,
                              it == db.objects.end() ? std::nullopt : std::optional<DbObject>(it->second)});
}

void Transaction::restore(ServerState& state, size_t first) {
    std::lock_guard<std::recursive_mutex> lock(state.mutex());
    for (size_t i = layers_.size(); i-- > first;) {
        for (auto s = layers_[i].saved.rbegin(); s != layers_[i].saved.rend(); ++s) {
            Database* db = state.findDatabase(s->databaseKey);
            if (db == nullptr || db->id != s->databaseId) continue;  // dropped since
            const auto now = db->objects.find(s->key);
            if (!s->object) {
                if (now != db->objects.end()) db->objects.erase(now);
                continue;
            }
            DbObject old = *s->object;
            // as in SQL Server, identity values drawn are not given back
            if (now != db->objects.end()) {
                old.nextIdentity = std::max(old.nextIdentity, now->second.nextIdentity);
                old.rows.drawnAlready(now->second.rows);  // and a row's id is never another's
            }
            db->objects[s->key] = std::move(old);
        }
    }
}

void Transaction::end(TokenWriter& out, uint8_t envChange) {
    out.transactionChange(envChange, 0, descriptor_);
    descriptor_ = 0;
    layers_.clear();
}

std::optional<TransactionRequest> ParseTransactionRequest(const std::vector<uint8_t>& payload, size_t offset) {
    size_t at = offset;
    bool ok = true;
    auto u8 = [&]() -> uint8_t {
        if (at >= payload.size()) {
            ok = false;
            return 0;
        }
        return payload[at++];
    };
    auto name = [&]() {
        const size_t chars = u8();
        if (!ok || payload.size() - at < 2 * chars) {
            ok = false;
            return std::string();
        }
        std::string text = Utf16leToUtf8(payload.data() + at, 2 * chars);
        at += 2 * chars;
        return text;
    };
    TransactionRequest r;
    r.type = u8();
    r.type = static_cast<uint16_t>(r.type | (u8() << 8));
    switch (r.type) {
        case TransactionRequest::kBegin:
            u8();  // isolation level
            r.name = name();
            break;
        case TransactionRequest::kCommit:
        case TransactionRequest::kRollback:
            r.name = name();
            r.beginAnother = (u8() & 0x01) != 0;
            if (r.beginAnother) {
                u8();
                name();
            }
            break;
        case TransactionRequest::kSave: r.name = name(); break;
        default: return std::nullopt;
    }
    if (!ok) return std::nullopt;
    return r;
}

}  // namespace standin
