#include "standin/engine/row_statements.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "standin/engine/catalog_statements.h"
#include "standin/engine/catalog_views.h"
#include "standin/engine/conversions.h"
#include "standin/text.h"

namespace standin {

namespace {

// The parsed SELECT, run each time it executes.
struct SelectQuery {
    std::vector<Expr> items;
    std::vector<std::string> names;
    std::vector<bool> star;  // per item: "*"
    std::vector<std::string> from;
    std::optional<Expr> where;
    std::vector<std::pair<Expr, bool>> order;  // descending?
    std::optional<int64_t> top;
    int line = 1;
};

SelectQuery ParseSelectBody(Parser& p) {
    SelectQuery query;
    query.line = p.peek().line;
    p.expectWord("SELECT");
    p.acceptWord("ALL");
    if (p.acceptWord("TOP")) {
        const bool paren = p.acceptSymbol("(");
        const Token& n = p.next();
        if (n.kind != TokenKind::Number) p.syntaxErrorAt(n);
        query.top = std::strtoll(n.text.c_str(), nullptr, 10);
        if (paren) p.expectSymbol(")");
    }
    do {
        if (p.acceptSymbol("*")) {
            query.items.push_back(Expr{});
            query.names.emplace_back();
            query.star.push_back(true);
            continue;
        }
        // alias = expression
        if (p.isName() && p.isSymbol("=", 1)) {
            std::string alias = p.name();
            p.next();
            query.items.push_back(p.expression());
            query.names.push_back(alias);
            query.star.push_back(false);
            continue;
        }
        Expr e = p.expression();
        std::string alias = e.name;
        if (p.acceptWord("AS")) {
            if (p.peek().kind == TokenKind::String)
                alias = p.next().text;
            else
                alias = p.name();
        } else if (p.isName() && !p.isWord("FROM") && !IsStatementStart(p.peek())) {
            alias = p.name();
        } else if (p.peek().kind == TokenKind::String) {
            alias = p.next().text;
        }
        query.items.push_back(e);
        query.names.push_back(alias);
        query.star.push_back(false);
    } while (p.acceptSymbol(","));
    if (p.acceptWord("FROM")) {
        query.from = p.objectName();
        if (p.acceptWord("AS") || (p.isName() && !IsStatementStart(p.peek()))) p.name();
    }
    if (p.acceptWord("WHERE")) query.where = p.condition();
    if (p.acceptWord("ORDER")) {
        p.expectWord("BY");
        do {
            Expr e = p.expression();
            bool desc = false;
            if (p.acceptWord("DESC"))
                desc = true;
            else
                p.acceptWord("ASC");
            query.order.emplace_back(e, desc);
        } while (p.acceptSymbol(","));
    }
    return query;
}

// The rows of a FROM source (under no lock; takes it).
ResultSet Source(Batch& b, const std::vector<std::string>& parts, int line) {
    std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
    std::optional<ResultSet> view = CatalogView(b.state(), b.session().database, parts);
    if (view) return *view;
    DbObject* o = FindObject(b, parts);
    if (o == nullptr || (o->kind != ObjectKind::Table && o->kind != ObjectKind::View)) {
        throw MakeErrorAt(line, 208, 16, 1, "Invalid object name '" + JoinName(parts) + "'.", true);
    }
    ResultSet rs;
    for (const TableColumn& c : o->columns) rs.columns.push_back(c.column);
    rs.rows = o->rows;
    return rs;
}

ResultSet Select(Batch& batch, const SelectQuery& query) {
    ResultSet src;
    if (!query.from.empty()) src = Source(batch, query.from, query.line);
    std::vector<std::vector<Value>> rows;
    if (query.from.empty()) {
        rows.emplace_back();
    } else {
        for (const auto& r : src.rows) {
            if (query.where) {
                RowView v{&src.columns, &r};
                if (!Truthy(query.where->eval(v))) continue;
            }
            rows.push_back(r);
        }
        if (!query.order.empty()) {
            std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
                for (const auto& [e, desc] : query.order) {
                    const int c = CompareValues(e.eval(RowView{&src.columns, &a}), e.eval(RowView{&src.columns, &b}));
                    if (c != 0) return desc ? c > 0 : c < 0;
                }
                return false;
            });
        }
    }
    if (query.top && static_cast<int64_t>(rows.size()) > *query.top) rows.resize(static_cast<size_t>(*query.top));
    ResultSet out;
    // COUNT(*) alone
    if (query.items.size() == 1 && query.items[0].countStar) {
        out.columns.push_back(Column{query.names[0], SqlType::Int, 4});
        out.rows.push_back({IntValue(query.from.empty() ? 1 : static_cast<int64_t>(rows.size()))});
        return out;
    }
    std::vector<std::vector<Value>> projected(rows.size());
    for (size_t i = 0; i < query.items.size(); ++i) {
        if (query.star[i]) {
            if (query.from.empty()) throw MakeError(263, 16, 1, "Must specify table to select from.", true);
            out.columns.insert(out.columns.end(), src.columns.begin(), src.columns.end());
            for (size_t r = 0; r < rows.size(); ++r) {
                projected[r].insert(projected[r].end(), rows[r].begin(), rows[r].end());
            }
            continue;
        }
        std::vector<Value> values;
        for (const auto& row : rows) {
            RowView v{query.from.empty() ? nullptr : &src.columns, &row};
            values.push_back(query.items[i].eval(v));
        }
        std::optional<Column> typed;
        if (query.items[i].type) {
            for (const Column& c : src.columns) {
                if (SameName(c.name, query.items[i].type->name)) typed = c;
            }
            if (!typed && !query.from.empty() && rows.empty()) {
                // validate the column name even when no row came back
                std::vector<Value> none(src.columns.size());
                query.items[i].eval(RowView{&src.columns, &none});
            }
        }
        Column c = typed                   ? *typed
                   : query.items[i].result ? *query.items[i].result
                                           : TypeOfValues(query.names[i], values, query.items[i].national);
        c.name = query.names[i];
        out.columns.push_back(c);
        for (size_t r = 0; r < rows.size(); ++r) projected[r].push_back(values[r]);
    }
    out.rows = std::move(projected);
    return out;
}

// The table a data statement changes (under the lock), kept as it is for a
// rollback of the session's transaction.
DbObject& TargetTable(Batch& b, const std::vector<std::string>& parts, int line) {
    DbObject* o = FindObject(b, parts);
    if (o == nullptr || o->kind != ObjectKind::Table) {
        throw MakeErrorAt(line, 208, 16, 1, "Invalid object name '" + JoinName(parts) + "'.", true);
    }
    b.session().transaction.willChange(*DatabaseOf(b, parts), ObjectKey(b, parts));
    return *o;
}

Value Convert(const TableColumn& c, const Value& v, const std::string& table) {
    if (v.null) {
        if (c.notNull) {
            throw MakeError(515, 16, 2,
                            "Cannot insert the value NULL into column '" + c.column.name + "', table '" + table +
                                "'; column does not allow nulls. INSERT fails.");
        }
        return v;
    }
    return ConvertValue(v, c.column);
}

}  // namespace

SubqueryParser ExistsParser(Batch& batch) {
    return [&batch](Parser& q) {
        SelectQuery query = ParseSelectBody(q);
        auto shared = std::make_shared<SelectQuery>(std::move(query));
        return std::function<bool()>([&batch, shared] { return !Select(batch, *shared).rows.empty(); });
    };
}

Run SelectStatement(Parser& p) {
    auto query = std::make_shared<SelectQuery>(ParseSelectBody(p));
    EndOfStatement(p);
    return [query](Batch& b) {
        ResultSet rs = Select(b, *query);
        b.out().resultSet(rs);
        return Outcome{true, rs.rows.size(), 0xFD, 0xC1};
    };
}

// INSERT [INTO] name [(columns)] {VALUES (...) [, (...)] | SELECT ...}
Run InsertStatement(Parser& p) {
    const int line = p.next().line;
    p.acceptWord("INTO");
    const std::vector<std::string> parts = p.objectName();
    std::vector<std::string> columns;
    if (p.isSymbol("(") && !p.isWord("SELECT", 1)) {
        p.next();
        do {
            columns.push_back(p.name());
        } while (p.acceptSymbol(","));
        p.expectSymbol(")");
    }
    std::vector<std::vector<Expr>> values;
    std::shared_ptr<SelectQuery> query;
    if (p.acceptWord("VALUES")) {
        do {
            p.expectSymbol("(");
            std::vector<Expr> row;
            do {
                row.push_back(p.expression());
            } while (p.acceptSymbol(","));
            p.expectSymbol(")");
            values.push_back(row);
        } while (p.acceptSymbol(","));
    } else if (p.isWord("SELECT")) {
        query = std::make_shared<SelectQuery>(ParseSelectBody(p));
    } else if (p.acceptWord("DEFAULT")) {
        p.expectWord("VALUES");
        values.emplace_back();
    } else {
        p.syntaxError();
    }
    EndOfStatement(p);
    return [parts, columns, values, query, line](Batch& b) {
        std::vector<std::vector<Value>> input;
        if (query) {
            input = Select(b, *query).rows;
        } else {
            for (const auto& row : values) {
                std::vector<Value> r;
                for (const Expr& e : row) r.push_back(e.eval(RowView{}));
                input.push_back(r);
            }
        }
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        DbObject& t = TargetTable(b, parts, line);
        const std::optional<IdentityInsertTable>& explicitIdentity = b.session().identityInsert;
        const bool identityInsert = explicitIdentity && explicitIdentity->database == DatabaseOf(b, parts)->id &&
                                    explicitIdentity->key == ObjectKey(b, parts);
        const auto identityColumn =
            std::find_if(t.columns.begin(), t.columns.end(), [](const TableColumn& c) { return c.identity; });
        // which table column each value goes to
        std::vector<size_t> targets;
        if (columns.empty() && identityInsert && identityColumn != t.columns.end()) {
            throw MakeError(8101, 16, 1,
                            "An explicit value for the identity column in table '" + t.name +
                                "' can only be specified when a column list is used and IDENTITY_INSERT is ON.");
        }
        if (columns.empty()) {
            for (size_t i = 0; i < t.columns.size(); ++i) {
                if (!t.columns[i].identity) targets.push_back(i);
            }
        } else {
            for (const std::string& c : columns) {
                size_t i = 0;
                while (i < t.columns.size() && !SameName(t.columns[i].column.name, c)) ++i;
                if (i == t.columns.size()) throw MakeError(207, 16, 1, "Invalid column name '" + c + "'.", true);
                if (t.columns[i].identity && !identityInsert) {
                    throw MakeError(544, 16, 1,
                                    "Cannot insert explicit value for identity column in table '" + t.name +
                                        "' when IDENTITY_INSERT is set to OFF.");
                }
                targets.push_back(i);
            }
            const bool identityGiven =
                identityColumn == t.columns.end() ||
                std::count(targets.begin(), targets.end(), static_cast<size_t>(identityColumn - t.columns.begin())) > 0;
            if (identityInsert && !identityGiven) {
                throw MakeError(545, 16, 1,
                                "Explicit value must be specified for identity column in table '" + t.name +
                                    "' either when IDENTITY_INSERT is set to ON or when a replication user is "
                                    "inserting into a NOT FOR REPLICATION identity column.");
            }
        }
        std::vector<std::vector<Value>> added;
        for (const auto& r : input) {
            const bool defaults = r.empty() && !query;
            if (!defaults && r.size() != targets.size()) {
                if (!columns.empty() && r.size() < targets.size()) {
                    throw MakeError(109, 15, 1,
                                    "There are more columns in the INSERT statement than values specified in the "
                                    "VALUES clause. The number of values in the VALUES clause must match the "
                                    "number of columns specified in the INSERT statement.");
                }
                if (!columns.empty()) {
                    throw MakeError(110, 15, 1,
                                    "There are fewer columns in the INSERT statement than values specified in the "
                                    "VALUES clause. The number of values in the VALUES clause must match the "
                                    "number of columns specified in the INSERT statement.");
                }
                throw MakeError(213, 16, 1,
                                "Column name or number of supplied values does not match table definition.");
            }
            std::vector<Value> row(t.columns.size(), NullValue());
            std::vector<bool> given(t.columns.size(), false);
            for (size_t k = 0; k < r.size(); ++k) {
                row[targets[k]] = Convert(t.columns[targets[k]], r[k], t.name);
                given[targets[k]] = true;
            }
            for (size_t i = 0; i < t.columns.size(); ++i) {
                if (!t.columns[i].identity && !given[i]) row[i] = Convert(t.columns[i], NullValue(), t.name);
                if (t.columns[i].identity && given[i] && row[i].null) {
                    throw MakeError(339, 16, 1, "DEFAULT or NULL are not allowed as explicit identity values.");
                }
            }
            added.push_back(row);
        }
        // identities are drawn only once every row has passed its checks
        for (auto& r : added) {
            for (size_t i = 0; i < t.columns.size(); ++i) {
                if (!t.columns[i].identity) continue;
                if (identityInsert) {  // the next drawn follows the highest given
                    t.nextIdentity = std::max(t.nextIdentity, r[i].number + 1);
                } else {
                    r[i] = IntValue(t.nextIdentity++);
                }
            }
            t.rows.push_back(r);
        }
        return Outcome{true, added.size(), 0xFD, 0xC3};
    };
}

// DELETE [FROM] name [WHERE condition]
Run DeleteStatement(Parser& p) {
    const int line = p.next().line;
    p.acceptWord("FROM");
    const std::vector<std::string> parts = p.objectName();
    std::optional<Expr> where;
    if (p.acceptWord("WHERE")) where = p.condition();
    EndOfStatement(p);
    return [parts, where, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        DbObject& t = TargetTable(b, parts, line);
        std::vector<Column> cols;
        for (const TableColumn& c : t.columns) cols.push_back(c.column);
        const size_t before = t.rows.size();
        std::vector<std::vector<Value>> kept;
        for (const auto& r : t.rows) {
            if (where && !Truthy(where->eval(RowView{&cols, &r}))) kept.push_back(r);
        }
        t.rows = std::move(kept);
        return Outcome{true, before - t.rows.size(), 0xFD, 0xC4};
    };
}

// UPDATE name SET column = expression [, ...] [WHERE condition]
Run UpdateStatement(Parser& p) {
    const int line = p.next().line;
    const std::vector<std::string> parts = p.objectName();
    p.expectWord("SET");
    std::vector<std::pair<std::string, Expr>> sets;
    do {
        std::string c = p.name();
        p.expectSymbol("=");
        sets.emplace_back(c, p.expression());
    } while (p.acceptSymbol(","));
    std::optional<Expr> where;
    if (p.acceptWord("WHERE")) where = p.condition();
    EndOfStatement(p);
    return [parts, sets, where, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        DbObject& t = TargetTable(b, parts, line);
        std::vector<Column> cols;
        for (const TableColumn& c : t.columns) cols.push_back(c.column);
        std::vector<size_t> targets;
        for (const auto& [name, e] : sets) {
            size_t i = 0;
            while (i < cols.size() && !SameName(cols[i].name, name)) ++i;
            if (i == cols.size()) throw MakeError(207, 16, 1, "Invalid column name '" + name + "'.", true);
            targets.push_back(i);
        }
        std::vector<std::vector<Value>> rows = t.rows;
        uint64_t count = 0;
        for (auto& r : rows) {
            if (where && !Truthy(where->eval(RowView{&cols, &r}))) continue;
            const std::vector<Value> old = r;
            for (size_t k = 0; k < sets.size(); ++k) {
                r[targets[k]] = Convert(t.columns[targets[k]], sets[k].second.eval(RowView{&cols, &old}), t.name);
            }
            ++count;
        }
        t.rows = std::move(rows);
        return Outcome{true, count, 0xFD, 0xC5};
    };
}

Run TruncateStatement(Parser& p) {
    const int line = p.next().line;
    p.expectWord("TABLE");
    const std::vector<std::string> parts = p.objectName();
    EndOfStatement(p);
    return [parts, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        TargetTable(b, parts, line).rows.clear();
        return Outcome{};
    };
}

}  // namespace standin
