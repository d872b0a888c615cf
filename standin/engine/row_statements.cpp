#include "standin/engine/row_statements.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standin/engine/catalog_statements.h"
#include "standin/engine/catalog_views.h"
#include "standin/engine/conversions.h"
#include "standin/engine/dynamic_statements.h"
#include "standin/engine/expression_types.h"
#include "standin/engine/system_procedures.h"
#include "standin/engine/temporary_tables.h"
#include "standin/sql/xml_comparisons.h"
#include "standin/text.h"

namespace standin {

namespace {

// One source of FROM: a table, view, catalogue view or table function, and
// how it joins those before it.
struct FromSource {
    std::vector<std::string> parts;
    std::string alias;
    std::optional<std::vector<Expr>> arguments;  // a table function's
    enum Join { First, Inner, Left, Cross } join = First;
    std::optional<Expr> on;
};

// The parsed SELECT, run each time it executes.
struct SelectQuery {
    std::vector<Expr> items;
    std::vector<std::string> names;
    std::vector<bool> star;            // per item: "*"
    std::vector<std::string> assigns;  // per item: the variable SELECT @v = sets, or empty
    bool distinct = false;
    std::vector<std::string> into;  // SELECT ... INTO table
    std::vector<FromSource> from;
    std::optional<Expr> where;
    std::vector<Expr> groupBy;
    std::optional<Expr> having;
    bool aggregated = false;
    std::vector<std::pair<Expr, bool>> order;  // descending?
    std::optional<int64_t> top;
    std::vector<std::pair<std::shared_ptr<SelectQuery>, bool>> unions;  // UNION [ALL]
    bool numbered = false;                                              // ROW_NUMBER(), of all rows
    int line = 1;
};

SelectQuery ParseSelectBody(Parser& p, Batch& batch);
ResultSet Select(Batch& batch, const SelectQuery& query);

void ParseFrom(Parser& p, SelectQuery& query) {
    do {
        FromSource::Join join = query.from.empty() ? FromSource::First : FromSource::Cross;
        while (true) {
            FromSource src;
            src.join = join;
            src.parts = p.objectName();
            if (p.acceptSymbol("(")) {  // a table function
                std::vector<Expr> args;
                if (!p.acceptSymbol(")")) {
                    do {
                        if (p.acceptWord("DEFAULT"))
                            args.push_back(Expr{[](const RowView&) { return NullValue(); }, {}, "", false, false});
                        else
                            args.push_back(p.expression());
                    } while (p.acceptSymbol(","));
                    p.expectSymbol(")");
                }
                src.arguments = args;
            }
            if (p.acceptWord("AS") ||
                (p.isName() && !IsStatementStart(p.peek()) && !p.isWord("INNER") && !p.isWord("LEFT") &&
                 !p.isWord("JOIN") && !p.isWord("CROSS") && !p.isWord("OUTER"))) {
                src.alias = p.name();
            }
            if (p.acceptWord("WITH")) {  // table hints
                p.expectSymbol("(");
                p.skipParenthesized();
            }
            if (src.join == FromSource::Inner || src.join == FromSource::Left) {
                p.expectWord("ON");
                src.on = p.condition();
            }
            query.from.push_back(src);
            if (p.acceptWord("INNER") || p.isWord("JOIN")) {
                p.expectWord("JOIN");
                join = FromSource::Inner;
            } else if (p.acceptWord("LEFT")) {
                p.acceptWord("OUTER");
                p.expectWord("JOIN");
                join = FromSource::Left;
            } else if (p.acceptWord("CROSS")) {
                p.expectWord("JOIN");
                join = FromSource::Cross;
            } else {
                break;
            }
        }
    } while (p.acceptSymbol(","));
}

SelectQuery ParseSelectBody(Parser& p, Batch& batch) {
    SelectQuery query;
    query.line = p.peek().line;
    p.expectWord("SELECT");
    const int aggregatesBefore = p.aggregates();
    const int rowNumbersBefore = p.rowNumbers();
    if (!p.acceptWord("ALL")) query.distinct = p.acceptWord("DISTINCT");
    if (p.acceptWord("TOP")) {
        const bool paren = p.acceptSymbol("(");
        const Token& n = p.next();
        if (n.kind != TokenKind::Number) p.syntaxErrorAt(n);
        query.top = std::strtoll(n.text.c_str(), nullptr, 10);
        if (paren) p.expectSymbol(")");
    }
    do {
        query.assigns.emplace_back();
        if (p.acceptSymbol("*") || (p.isName() && p.isSymbol(".", 1) && p.isSymbol("*", 2))) {
            if (p.isName()) {
                p.next();
                p.next();
                p.next();
            }
            query.items.push_back(Expr{});
            query.names.emplace_back();
            query.star.push_back(true);
            continue;
        }
        // @variable = expression
        if (p.peek().kind == TokenKind::Variable && p.isSymbol("=", 1)) {
            const Token& v = p.next();
            const std::string name = UpperAscii(v.text);
            if (!batch.isDeclared(name)) {
                throw MakeErrorAt(v.line, 137, 15, 1, "Must declare the scalar variable \"" + v.text + "\".", true);
            }
            p.next();
            query.assigns.back() = name;
            query.items.push_back(p.expression());
            query.names.emplace_back();
            query.star.push_back(false);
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
        } else if (p.isName() && !p.isWord("FROM") && !p.isWord("INTO") && !IsStatementStart(p.peek())) {
            alias = p.name();
        } else if (p.peek().kind == TokenKind::String) {
            alias = p.next().text;
        }
        query.items.push_back(e);
        query.names.push_back(alias);
        query.star.push_back(false);
    } while (p.acceptSymbol(","));
    if (p.acceptWord("INTO")) query.into = p.objectName();
    if (p.acceptWord("FROM")) ParseFrom(p, query);
    if (p.acceptWord("WHERE")) query.where = p.condition();
    if (p.acceptWord("GROUP")) {
        p.expectWord("BY");
        do {
            query.groupBy.push_back(p.expression());
        } while (p.acceptSymbol(","));
    }
    if (p.acceptWord("HAVING")) query.having = p.condition();
    query.aggregated = p.aggregates() != aggregatesBefore || !query.groupBy.empty();
    while (p.acceptWord("UNION")) {
        const bool all = p.acceptWord("ALL");
        auto next = std::make_shared<SelectQuery>(ParseSelectBody(p, batch));
        // the last member's ORDER BY orders the whole
        query.order = std::move(next->order);
        next->order.clear();
        query.unions.emplace_back(next, all);
    }
    if (query.unions.empty() && p.acceptWord("ORDER")) {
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
    query.numbered = p.rowNumbers() != rowNumbersBefore;
    return query;
}

// A view's rows: its kept SELECT, run now.
ResultSet ViewRows(Batch& b, const std::string& definition) {
    const Nesting level(b.session());
    const std::vector<Token> tokens = Tokenize(definition);
    Parser p(tokens, b.facts());
    p.setSubqueryParser(ExistsParser(b));
    while (!p.atEnd() && !p.isWord("AS")) p.next();
    p.expectWord("AS");
    return Select(b, ParseSelectBody(p, b));
}

// The rows of a FROM source (under no lock; takes it).
ResultSet Source(Batch& b, const FromSource& from, int line) {
    if (from.arguments) {
        std::vector<Value> args;
        for (const Expr& e : *from.arguments) args.push_back(e.eval(RowView{}));
        std::optional<ResultSet> rs = TableFunction(b, from.parts.back(), args);
        if (rs) return *rs;
        throw MakeErrorAt(line, 208, 16, 1, "Invalid object name '" + JoinName(from.parts) + "'.", true);
    }
    std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
    std::optional<ResultSet> view = CatalogView(b.state(), b.session().database, from.parts);
    if (view) return *view;
    DbObject* o = FindObject(b, from.parts);
    if (o == nullptr || (o->kind != ObjectKind::Table && o->kind != ObjectKind::View)) {
        throw MakeErrorAt(line, 208, 16, 1, "Invalid object name '" + JoinName(from.parts) + "'.", true);
    }
    if (o->kind == ObjectKind::View && !o->definition.empty()) return ViewRows(b, o->definition);
    ResultSet rs;
    for (const TableColumn& c : o->columns) rs.columns.push_back(c.column);
    rs.rows = o->rows.values();
    return rs;
}

// A later source of FROM, read whole, with the columns of the joined row up
// to it and the alias of each, for its ON.
struct JoinLevel {
    const FromSource* from = nullptr;
    ResultSet source;
    std::vector<Column> columns;
    std::vector<std::string> tables;
};

std::string AliasOf(const FromSource& from) { return from.alias.empty() ? from.parts.back() : from.alias; }

// Reads FROM's later sources, each after those before it, and adds their
// columns to the first one's (`columns`, and the alias of each in `tables`).
std::vector<JoinLevel> JoinLevels(Batch& batch, const SelectQuery& query, std::vector<Column>& columns,
                                  std::vector<std::string>& tables) {
    tables.assign(columns.size(), AliasOf(query.from[0]));
    std::vector<JoinLevel> levels;
    for (size_t k = 1; k < query.from.size(); ++k) {
        JoinLevel l;
        l.from = &query.from[k];
        l.source = Source(batch, query.from[k], query.line);
        columns.insert(columns.end(), l.source.columns.begin(), l.source.columns.end());
        tables.insert(tables.end(), l.source.columns.size(), AliasOf(query.from[k]));
        l.columns = columns;
        l.tables = tables;
        levels.push_back(std::move(l));
    }
    return levels;
}

// Joins a row of the sources before `level` to the rows of the later ones,
// as FROM's joins do, and hands on each joined row; false once `take` wants
// no more.
bool JoinRow(const std::vector<JoinLevel>& levels, size_t level, const std::vector<Value>& left,
             const std::function<bool(const std::vector<Value>&)>& take) {
    if (level == levels.size()) return take(left);
    const JoinLevel& l = levels[level];
    bool matched = false;
    for (const auto& right : l.source.rows) {
        std::vector<Value> row = left;
        row.insert(row.end(), right.begin(), right.end());
        if (l.from->on && !Truthy(l.from->on->eval(RowView{&l.columns, &row, nullptr, nullptr, 0, &l.tables})))
            continue;
        matched = true;
        if (!JoinRow(levels, level + 1, row, take)) return false;
    }
    if (matched || l.from->join != FromSource::Left) return true;
    std::vector<Value> row = left;
    row.resize(l.columns.size(), NullValue());
    return JoinRow(levels, level + 1, row, take);
}

// The rows of FROM with its joins, each column named by its source's alias.
ResultSet Joined(Batch& batch, const SelectQuery& query, std::vector<std::string>& tables) {
    ResultSet all = Source(batch, query.from[0], query.line);
    const std::vector<JoinLevel> levels = JoinLevels(batch, query, all.columns, tables);
    if (levels.empty()) return all;
    std::vector<std::vector<Value>> joined;
    const std::function<bool(const std::vector<Value>&)> keep = [&joined](const std::vector<Value>& row) {
        joined.push_back(row);
        return true;
    };
    for (const auto& r : all.rows) JoinRow(levels, 0, r, keep);
    all.rows = std::move(joined);
    return all;
}

void SortRows(std::vector<std::vector<Value>>& rows, const std::vector<std::pair<Expr, bool>>& order,
              const std::vector<Column>& columns) {
    for (const auto& [e, desc] : order) RefuseXmlKey(e, RowView{&columns});
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        for (const auto& [e, desc] : order) {
            const int c = CompareValues(e.eval(RowView{&columns, &a}), e.eval(RowView{&columns, &b}));
            if (c != 0) return desc ? c > 0 : c < 0;
        }
        return false;
    });
}

void KeepDistinct(std::vector<std::vector<Value>>& rows) {
    std::vector<std::vector<Value>> kept;
    for (auto& r : rows) {
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const std::vector<Value>& k) {
            for (size_t i = 0; i < r.size(); ++i) {
                if (k[i].null != r[i].null || (!k[i].null && CompareValues(k[i], r[i]) != 0)) return false;
            }
            return true;
        });
        if (!seen) kept.push_back(std::move(r));
    }
    rows = std::move(kept);
}

// A column computed by an expression whose type follows its operands':
// its values are converted to that type as SQL Server converts them (245
// for a text where the type is a number).
bool TakesItsType(const Expr& e) { return e.typeOf && !e.result && !e.type; }

Value InColumnType(const Value& v, const Column& c) { return v.null ? v : CastValue(v, c); }

// The literal NULL as a select list's column, which takes the type of the
// other members of a UNION.
bool NullItem(const SelectQuery& q, size_t column) {
    const bool stars = std::find(q.star.begin(), q.star.end(), true) != q.star.end();
    return !stars && column < q.items.size() && q.items[column].bareNull;
}

// The rows of a UNION's member in the types the members' columns meet in.
void InColumnTypes(ResultSet& rs, const std::vector<Column>& common) {
    for (size_t i = 0; i < common.size(); ++i) {
        const Column& from = rs.columns[i];
        const Column& to = common[i];
        if (from.type == to.type && from.length == to.length && from.precision == to.precision &&
            from.scale == to.scale)
            continue;
        for (auto& r : rs.rows) r[i] = InColumnType(r[i], to);
    }
    rs.columns = common;
}

ResultSet Select(Batch& batch, const SelectQuery& query) {
    std::vector<std::string> tables;
    ResultSet src;
    if (!query.from.empty()) src = Joined(batch, query, tables);
    const std::vector<std::string>* names = query.from.empty() ? nullptr : &tables;
    const std::vector<Column>* columns = query.from.empty() ? nullptr : &src.columns;
    std::vector<std::vector<Value>> rows;
    if (query.from.empty()) {
        rows.emplace_back();
    } else {
        for (const auto& r : src.rows) {
            if (query.where && !Truthy(query.where->eval(RowView{columns, &r, nullptr, nullptr, 0, names}))) continue;
            rows.push_back(r);
        }
    }
    // the groups: one a row, or by GROUP BY's values, or one of all rows
    std::vector<std::vector<std::vector<Value>>> groups;
    if (query.aggregated) {
        for (const Expr& g : query.groupBy) RefuseXmlKey(g, RowView{columns, nullptr, nullptr, nullptr, 0, names});
        std::vector<std::vector<Value>> keys;
        for (const auto& r : rows) {
            std::vector<Value> key;
            for (const Expr& g : query.groupBy) key.push_back(g.eval(RowView{columns, &r, nullptr, nullptr, 0, names}));
            size_t k = 0;
            while (k < keys.size()) {
                bool same = true;
                for (size_t i = 0; i < key.size(); ++i) {
                    same = same && keys[k][i].null == key[i].null &&
                           (key[i].null || CompareValues(keys[k][i], key[i]) == 0);
                }
                if (same) break;
                ++k;
            }
            if (k == keys.size()) {
                keys.push_back(key);
                groups.emplace_back();
            }
            groups[k].push_back(r);
        }
        if (groups.empty() && query.groupBy.empty()) groups.emplace_back();
    }
    const size_t count = query.aggregated ? groups.size() : rows.size();
    std::vector<std::vector<Value>> blank(1, std::vector<Value>(src.columns.size()));
    auto view = [&](size_t r) {
        if (!query.aggregated) return RowView{columns, &rows[r], nullptr, &rows, r, names};
        const auto& g = groups[r];
        return RowView{columns, g.empty() ? &blank[0] : &g[0], &g, nullptr, 0, names};
    };
    std::vector<bool> kept(count, true);
    if (query.having) {
        for (size_t r = 0; r < count; ++r) kept[r] = Truthy(query.having->eval(view(r)));
    }
    ResultSet out;
    std::vector<std::vector<Value>> projected(count);
    for (size_t i = 0; i < query.items.size(); ++i) {
        if (query.star[i]) {
            if (query.from.empty()) throw MakeError(263, 16, 1, "Must specify table to select from.", true);
            out.columns.insert(out.columns.end(), src.columns.begin(), src.columns.end());
            for (size_t r = 0; r < count; ++r) {
                const RowView v = view(r);
                projected[r].insert(projected[r].end(), v.values->begin(), v.values->end());
            }
            continue;
        }
        std::vector<Value> values;
        for (size_t r = 0; r < count; ++r) values.push_back(query.items[i].eval(view(r)));
        const std::optional<Column> typed =
            StaticType(query.items[i], RowView{columns, nullptr, nullptr, nullptr, 0, names});
        if (!typed && query.items[i].type && !query.from.empty() && count == 0) {
            // validate the column name even when no row came back
            std::vector<Value> none(src.columns.size());
            query.items[i].eval(RowView{&src.columns, &none, nullptr, nullptr, 0, names});
        }
        Column c = typed ? *typed : TypeOfValues(query.names[i], values, query.items[i].national);
        c.name = query.names[i];
        out.columns.push_back(c);
        const bool convert = typed && TakesItsType(query.items[i]);
        for (size_t r = 0; r < count; ++r) projected[r].push_back(convert ? InColumnType(values[r], c) : values[r]);
    }
    // ORDER BY sees the select list's names first, then the source's columns
    std::vector<size_t> order;
    for (size_t r = 0; r < count; ++r) {
        if (kept[r]) order.push_back(r);
    }
    if (!query.order.empty() && query.unions.empty()) {
        std::vector<Column> both = out.columns;
        both.insert(both.end(), src.columns.begin(), src.columns.end());
        std::vector<std::string> bothTables(out.columns.size());
        bothTables.insert(bothTables.end(), tables.begin(), tables.end());
        if (bothTables.size() < both.size()) bothTables.resize(both.size());
        for (const auto& [e, desc] : query.order)
            RefuseXmlKey(e, RowView{&both, nullptr, nullptr, nullptr, 0, &bothTables});
        std::vector<std::vector<Value>> keys(count);
        for (size_t r : order) {
            const RowView v = view(r);
            std::vector<Value> row = projected[r];
            if (v.values != nullptr) row.insert(row.end(), v.values->begin(), v.values->end());
            row.resize(both.size());
            for (const auto& [e, desc] : query.order) {
                keys[r].push_back(e.eval(RowView{&both, &row, v.group, v.all, v.index, &bothTables}));
            }
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            for (size_t k = 0; k < query.order.size(); ++k) {
                const int c = CompareValues(keys[a][k], keys[b][k]);
                if (c != 0) return query.order[k].second ? c > 0 : c < 0;
            }
            return false;
        });
    }
    for (size_t r : order) out.rows.push_back(std::move(projected[r]));
    if (!query.unions.empty()) {
        // the members' columns meet by precedence, a NULL taking the type of the others
        std::vector<ResultSet> members;
        std::vector<std::vector<OperandType>> meeting(out.columns.size());
        for (size_t i = 0; i < out.columns.size(); ++i) meeting[i].push_back({out.columns[i], NullItem(query, i)});
        for (const auto& member : query.unions) {
            members.push_back(Select(batch, *member.first));
            if (members.back().columns.size() != out.columns.size()) {
                throw MakeError(205, 16, 1,
                                "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal "
                                "number of expressions in their target lists.");
            }
            for (size_t i = 0; i < out.columns.size(); ++i)
                meeting[i].push_back({members.back().columns[i], NullItem(*member.first, i)});
        }
        std::vector<Column> common;
        for (size_t i = 0; i < out.columns.size(); ++i) {
            common.push_back(*CommonTypeOf(meeting[i]));
            common.back().name = out.columns[i].name;
        }
        InColumnTypes(out, common);
        for (size_t k = 0; k < members.size(); ++k) {
            InColumnTypes(members[k], common);
            for (auto& r : members[k].rows) out.rows.push_back(std::move(r));
            if (!query.unions[k].second) KeepDistinct(out.rows);
        }
    }
    if (query.distinct) {
        RefuseXmlDistinct(out.columns);
        KeepDistinct(out.rows);
    }
    if (!query.order.empty() && !query.unions.empty()) SortRows(out.rows, query.order, out.columns);
    if (query.top && static_cast<int64_t>(out.rows.size()) > *query.top)
        out.rows.resize(static_cast<size_t>(*query.top));
    return out;
}

// How many rows of a table a streamed SELECT reads under the lock at a time:
// other sessions go on between, and a cancel is looked for.
constexpr size_t kRowsAtOnce = 256;

// The first source of a streamed SELECT's FROM, read a few rows at a time: a
// table as it is at each read (one dropped meanwhile ends the scan there),
// any other source (a view, a catalogue view, a table function) read whole.
class FirstSource {
public:
    FirstSource(Batch& b, const FromSource& from, int line) : b_(b), parts_(from.parts) {
        if (!from.arguments) {
            std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
            if (std::optional<ResultSet> view = CatalogView(b.state(), b.session().database, from.parts)) {
                whole_ = std::move(*view);
                return;
            }
            const DbObject* o = FindObject(b, from.parts);
            if (o != nullptr && o->kind == ObjectKind::Table) {
                id_ = o->id;
                for (const TableColumn& c : o->columns) columns_.push_back(c.column);
                return;
            }
        }
        whole_ = Source(b, from, line);
    }
    const std::vector<Column>& columns() const { return whole_ ? whole_->columns : columns_; }

    // The next rows, at most kRowsAtOnce of them; false at the end.
    bool read(std::vector<std::vector<Value>>& rows) {
        rows.clear();
        if (whole_) {
            for (; next_ < whole_->rows.size() && rows.size() < kRowsAtOnce; ++next_)
                rows.push_back(std::move(whole_->rows[next_]));
            return !rows.empty();
        }
        std::lock_guard<std::recursive_mutex> lock(b_.state().mutex());
        const DbObject* o = FindObject(b_, parts_);
        if (o == nullptr || o->kind != ObjectKind::Table || o->id != id_) return false;
        last_ = o->rows.readAfter(last_, kRowsAtOnce, rows);
        return !rows.empty();
    }

private:
    Batch& b_;
    std::vector<std::string> parts_;
    std::optional<ResultSet> whole_;
    int id_ = 0;
    std::vector<Column> columns_;
    size_t next_ = 0;    // of whole_
    uint64_t last_ = 0;  // the id of the table's last row read
};

// The columns of a SELECT whose types are known before its rows: a source's
// column named, *, an expression whose type its operands give; none when
// one takes its type from its values.
std::optional<std::vector<Column>> ColumnsAhead(const SelectQuery& q, const std::vector<Column>& source,
                                                const std::vector<std::string>& tables) {
    std::vector<Column> out;
    for (size_t i = 0; i < q.items.size(); ++i) {
        if (q.star[i]) {
            out.insert(out.end(), source.begin(), source.end());
            continue;
        }
        std::optional<Column> c = StaticType(q.items[i], RowView{&source, nullptr, nullptr, nullptr, 0, &tables});
        if (!c) return std::nullopt;
        c->name = q.names[i];
        out.push_back(*c);
    }
    return out;
}

// A SELECT whose rows can go as they are made: from a FROM, not gathered by
// ORDER BY, DISTINCT, GROUP BY or an aggregate, UNION or ROW_NUMBER.
bool Streams(const SelectQuery& q) {
    return !q.from.empty() && !q.aggregated && !q.distinct && q.order.empty() && q.unions.empty() && !q.numbered;
}

// Writes a streaming SELECT's rows as they are made: its COLMETADATA just
// before the first row (so that an error in that row sends nothing else, as
// for a gathered one), and each full packet at once. An error after some
// rows comes after them, its DONE counting them. None when a column's type
// comes from its values: the rows are then gathered (Select).
std::optional<Outcome> StreamSelect(Batch& b, const SelectQuery& q) {
    FirstSource first(b, q.from[0], q.line);
    std::vector<Column> columns = first.columns();
    std::vector<std::string> tables;
    const std::vector<JoinLevel> levels = JoinLevels(b, q, columns, tables);
    const std::optional<std::vector<Column>> out = ColumnsAhead(q, columns, tables);
    if (!out) return std::nullopt;
    TokenWriter& w = b.out();
    uint64_t sent = 0;
    uint64_t looked = 0;
    bool described = false;
    const std::function<bool(const std::vector<Value>&)> take = [&](const std::vector<Value>& r) {
        // a cancel is looked for between a few rows, whether they went or not
        if (++looked % kRowsAtOnce == 0) w.between();
        const RowView view{&columns, &r, nullptr, nullptr, 0, &tables};
        if (q.where && !Truthy(q.where->eval(view))) return true;
        std::vector<Value> values;
        for (size_t i = 0; i < q.items.size(); ++i) {
            if (q.star[i]) {
                values.insert(values.end(), r.begin(), r.end());
                continue;
            }
            const Value v = q.items[i].eval(view);
            values.push_back(TakesItsType(q.items[i]) ? InColumnType(v, (*out)[values.size()]) : v);
        }
        if (!std::exchange(described, true)) w.columns(*out);
        w.row(values);
        ++sent;
        if (w.packetFull()) w.between();
        return !q.top || static_cast<int64_t>(sent) < *q.top;
    };
    try {
        std::vector<std::vector<Value>> rows;
        bool more = !q.top || *q.top > 0;
        while (more && first.read(rows)) {
            for (const auto& r : rows) {
                more = JoinRow(levels, 0, r, take);
                if (!more) break;
            }
            w.between();  // and between reads, where joins left no row out of them
        }
    } catch (const SqlError&) {
        if (described) b.rowsSent(sent);
        throw;
    }
    if (!described) w.columns(*out);
    return Outcome{true, sent, 0xFD, 0xC1};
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

// SELECT ... INTO table: a new table of the result's columns and rows
Outcome SelectInto(Batch& b, const std::vector<std::string>& parts, const ResultSet& rs, int line) {
    std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
    Database* db = DatabaseOf(b, parts);
    if (db == nullptr)
        throw MakeErrorAt(line, 2702, 16, 2, "Database '" + parts[parts.size() - 3] + "' does not exist.");
    std::string key = ObjectKey(b, parts);
    if (db->objects.count(key) > 0) {
        throw MakeErrorAt(line, 2714, 16, 6,
                          "There is already an object named '" + parts.back() + "' in the database.");
    }
    DbObject t;
    t.kind = ObjectKind::Table;
    t.name = parts.back();
    for (const Column& c : rs.columns) {
        if (c.name.empty()) {
            throw MakeErrorAt(line, 1038, 15, 5,
                              "An object or column name is missing or empty. For SELECT INTO statements, verify each "
                              "column has a name. For other statements, look for empty alias names. Aliases defined "
                              "as \"\" or [] are not allowed. Change the alias to a valid name.");
        }
        TableColumn column;
        column.column = c;
        t.columns.push_back(column);
    }
    for (const auto& r : rs.rows) t.rows.add(r);
    if (IsTemporaryName(parts.back())) {  // the session's own, as one made by CREATE TABLE
        t.name = NewTemporaryTableName(b.state(), b.session(), parts.back());
        key = NameKey(t.name);
    }
    t.id = b.state().newObjectId();
    t.created = Now1900();
    b.session().transaction.willChange(*db, key);
    db->objects[key] = t;
    NoteGlobalTemporaryTable(b.session(), key, t.id);
    return Outcome{true, rs.rows.size(), 0xFD, 0xC1};
}

}  // namespace

SubqueryParser ExistsParser(Batch& batch) {
    return [&batch](Parser& q) {
        auto shared = std::make_shared<SelectQuery>(ParseSelectBody(q, batch));
        return SubqueryRows([&batch, shared] { return Select(batch, *shared).rows; });
    };
}

Run SelectStatement(Parser& p, Batch& batch) {
    auto query = std::make_shared<SelectQuery>(ParseSelectBody(p, batch));
    EndOfStatement(p);
    const bool assigns = std::any_of(query->assigns.begin(), query->assigns.end(), [](auto& a) { return !a.empty(); });
    if (assigns && std::any_of(query->assigns.begin(), query->assigns.end(), [](auto& a) { return a.empty(); })) {
        throw MakeErrorAt(query->line, 141, 15, 1,
                          "A SELECT statement that assigns a value to a variable must not be combined with "
                          "data-retrieval operations.",
                          true);
    }
    return [query, assigns](Batch& b) {
        if (!assigns && query->into.empty() && Streams(*query)) {
            if (std::optional<Outcome> streamed = StreamSelect(b, *query)) return *streamed;
        }
        ResultSet rs = Select(b, *query);
        if (assigns) {  // each row in turn: the variables keep the last one's values
            for (const auto& r : rs.rows) {
                for (size_t i = 0; i < r.size() && i < query->assigns.size(); ++i) b.assign(query->assigns[i], r[i]);
            }
            return Outcome{true, rs.rows.size(), 0xFD, 0xC1};
        }
        if (!query->into.empty()) return SelectInto(b, query->into, rs, query->line);
        b.out().resultSet(rs);
        return Outcome{true, rs.rows.size(), 0xFD, 0xC1};
    };
}

// INSERT [INTO] name [(columns)] {VALUES (...) [, (...)] | SELECT ...}
Run InsertStatement(Parser& p, Batch& batch) {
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
        query = std::make_shared<SelectQuery>(ParseSelectBody(p, batch));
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
                if (!t.columns[i].identity && !given[i]) {
                    const TableColumn& c = t.columns[i];
                    row[i] = Convert(c, c.fallback ? c.fallback() : NullValue(), t.name);
                }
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
            t.rows.add(std::move(r));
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
        const size_t removed = t.rows.removeIf([&](const std::vector<Value>& r) {
            return !where || Truthy(where->eval(RowView{&cols, &r}));
        });
        return Outcome{true, removed, 0xFD, 0xC4};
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
        TableRows rows = t.rows;  // each row keeps its id
        uint64_t count = 0;
        for (TableRows::Row& row : rows) {
            std::vector<Value>& r = row.values;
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
