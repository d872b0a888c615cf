#include "standin/engine/system_procedures.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "standin/engine/catalog_statements.h"
#include "standin/engine/dynamic_statements.h"
#include "standin/text.h"

namespace standin {

namespace {

// The arguments by the procedure's parameter names, in its order.
std::map<std::string, Value> ByName(const std::vector<Argument>& args, const std::vector<const char*>& names,
                                    const std::string& procedure) {
    std::map<std::string, Value> out;
    size_t place = 0;
    for (const Argument& a : args) {
        std::string name = a.name;
        if (name.empty()) {
            if (place >= names.size()) {
                throw MakeError(8144, 16, 2,
                                "Procedure or function " + procedure + " has too many arguments specified.");
            }
            name = names[place++];
        } else if (std::find_if(names.begin(), names.end(), [&](const char* n) { return name == n; }) == names.end()) {
            throw MakeError(8145, 16, 2, a.name + " is not a parameter for procedure " + procedure + ".");
        }
        out[name] = a.isDefault ? NullValue() : a.value.eval(RowView{});
    }
    return out;
}

Value Arg(const std::map<std::string, Value>& args, const char* name) {
    auto it = args.find(name);
    return it == args.end() ? NullValue() : it->second;
}

const std::vector<const char*> kPropertyParameters = {"@NAME",       "@VALUE",      "@LEVEL0TYPE", "@LEVEL0NAME",
                                                      "@LEVEL1TYPE", "@LEVEL1NAME", "@LEVEL2TYPE", "@LEVEL2NAME"};

// The levels of a property call, checked against the catalogue: a schema
// or user at level 0, an object of it at level 1, a column of a table or
// view (or a parameter, index, constraint or trigger) at level 2.
void CheckLevels(Batch& b, Database& db, const std::array<std::string, 6>& levels) {
    auto invalid = [&](const std::string& what) {
        return MakeError(15135, 16, 1,
                         "Object is invalid. Extended properties are not permitted on '" + what +
                             "', or the object does not exist.");
    };
    std::string path;
    for (size_t k = 0; k < 3; ++k) {
        if (levels[2 * k].empty()) {
            for (size_t j = k + 1; j < 3; ++j) {
                if (!levels[2 * j].empty()) throw invalid(path);
            }
            return;
        }
        path += (path.empty() ? "" : ".") + levels[2 * k + 1];
    }
    const std::string type0 = UpperAscii(levels[0]);
    if (type0 == "SCHEMA") {
        const bool schema = std::any_of(db.schemas.begin(), db.schemas.end(),
                                        [&](const auto& s) { return SameName(s.second, levels[1]); });
        if (!schema) throw invalid(levels[1]);
    } else if (type0 != "USER" && type0 != "TYPE" && type0 != "FILEGROUP" && type0 != "TRIGGER") {
        throw invalid(levels[1]);
    }
    if (levels[2].empty()) return;
    const DbObject* o = FindObject(b, {levels[3]});
    const std::string type1 = UpperAscii(levels[2]);
    const bool kindFits = o != nullptr && ((type1 == "TABLE" && o->kind == ObjectKind::Table) ||
                                           (type1 == "VIEW" && o->kind == ObjectKind::View) ||
                                           (type1 == "PROCEDURE" && o->kind == ObjectKind::Procedure) ||
                                           (type1 == "FUNCTION" && o->kind == ObjectKind::Function));
    if (!kindFits || !SameName(o->schema, levels[1])) throw invalid(levels[1] + "." + levels[3]);
    if (levels[4].empty() || UpperAscii(levels[4]) != "COLUMN") return;
    const bool column = std::any_of(o->columns.begin(), o->columns.end(),
                                    [&](const TableColumn& c) { return SameName(c.column.name, levels[5]); });
    if (!column) throw invalid(levels[1] + "." + levels[3] + "." + levels[5]);
}

bool SameLevels(const ExtendedProperty& p, const std::array<std::string, 6>& levels) {
    for (size_t i = 0; i < 6; ++i) {
        if (!SameName(p.levels[i], levels[i])) return false;
    }
    return true;
}

std::string Owner(const std::array<std::string, 6>& levels) {
    std::string out;
    for (size_t k = 0; k < 3 && !levels[2 * k].empty(); ++k) out += (out.empty() ? "" : ".") + levels[2 * k + 1];
    return out.empty() ? "object specified" : out;
}

// sp_addextendedproperty, sp_updateextendedproperty, sp_dropextendedproperty
Outcome ExtendedPropertyCall(Batch& b, const std::string& verb, const std::vector<Argument>& args,
                             const std::string& procedure) {
    std::vector<const char*> names = kPropertyParameters;
    if (verb == "DROP") names.erase(names.begin() + 1);
    const std::map<std::string, Value> a = ByName(args, names, procedure);
    const Value name = Arg(a, "@NAME");
    if (name.null) {
        throw MakeError(15600, 15, 1,
                        "An invalid parameter or option was specified for procedure '" + procedure + "'.");
    }
    std::array<std::string, 6> levels;
    for (size_t i = 0; i < 6; ++i) levels[i] = ValueText(Arg(a, names[verb == "DROP" ? i + 1 : i + 2]));
    std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
    Database* db = b.state().findDatabase(b.session().database);
    if (db == nullptr) throw MakeError(911, 16, 1, "Database '" + b.session().database + "' does not exist.");
    CheckLevels(b, *db, levels);
    auto it = std::find_if(db->properties.begin(), db->properties.end(), [&](const ExtendedProperty& p) {
        return SameName(p.name, ValueText(name)) && SameLevels(p, levels);
    });
    if (verb == "ADD") {
        if (it != db->properties.end()) {
            throw MakeError(15233, 16, 1,
                            "Property cannot be added. Property '" + ValueText(name) + "' already exists for '" +
                                Owner(levels) + "'.");
        }
        ExtendedProperty p;
        p.name = ValueText(name);
        p.value = Arg(a, "@VALUE");
        for (size_t i = 0; i < 6; ++i) p.levels[i] = levels[i];
        db->properties.push_back(p);
    } else {
        if (it == db->properties.end()) {
            throw MakeError(15217, 16, 1,
                            "Property cannot be updated or deleted. Property '" + ValueText(name) +
                                "' does not exist for '" + Owner(levels) + "'.");
        }
        if (verb == "UPDATE")
            it->value = Arg(a, "@VALUE");
        else
            db->properties.erase(it);
    }
    b.out().returnStatus(0);
    return Outcome{false, 0, 0xFE, 0xE0};
}

// sp_executesql @stmt [, @params, @p = value ...]
Outcome ExecuteSql(Batch& b, const std::vector<Argument>& args) {
    if (args.empty()) {
        throw MakeError(201, 16, 4,
                        "Procedure or function 'sp_executesql' expects parameter '@statement', which was not "
                        "supplied.");
    }
    const Value text = args[0].value.eval(RowView{});
    if (!text.null && !text.national) {
        throw MakeError(214, 16, 2, "Procedure expects parameter '@statement' of type 'ntext/nchar/nvarchar'.");
    }
    // the declared parameters, in order, from "@a int, @b nvarchar(10) OUTPUT",
    // with their types
    std::vector<std::string> declared;
    ParameterTypes types;
    if (args.size() > 1) {
        const std::string definitions = ValueText(args[1].value.eval(RowView{}));
        std::vector<Token> tokens;
        try {
            tokens = Tokenize(definitions);
        } catch (const LexError&) {
            throw MakeError(102, 15, 1, "Incorrect syntax near '" + definitions + "'.");
        }
        Parser p(tokens, b.facts());
        while (!p.atEnd()) {
            if (p.peek().kind != TokenKind::Variable) {
                p.next();
                continue;
            }
            declared.push_back(UpperAscii(p.next().text));
            p.acceptWord("AS");
            if (p.isName()) types[declared.back()] = p.typeName();
        }
    }
    std::map<std::string, Value> parameters;
    for (const std::string& d : declared) parameters[d] = NullValue();
    size_t place = 0;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string name =
            args[i].name.empty() ? (place < declared.size() ? declared[place++] : "") : args[i].name;
        if (name.empty() || parameters.count(name) == 0) {
            throw MakeError(8145, 16, 2,
                            (args[i].name.empty() ? "@P" + std::to_string(i) : args[i].name) +
                                " is not a parameter for procedure sp_executesql.");
        }
        const Value v = args[i].value.eval(RowView{});
        const auto type = types.find(name);
        parameters[name] = type == types.end() ? v : ParameterValue(v, type->second);
    }
    std::map<std::string, Value> assigned;
    Outcome o = RunDynamicText(b, ValueText(text), parameters, nullptr, &assigned, types);
    // the values after @stmt and @params are the declared parameters' by place
    const std::vector<Argument> values(args.begin() + std::min<ptrdiff_t>(2, static_cast<ptrdiff_t>(args.size())),
                                       args.end());
    PassBack(b, values, declared, assigned);
    b.out().returnStatus(0);
    o.token = 0xFE;
    return o;
}

// sp_helptext name: the text of a view, procedure, function or trigger, a
// row for each of its lines
Outcome HelpText(Batch& b, const std::vector<Argument>& args) {
    const std::string name = args.empty() ? "" : ValueText(args[0].value.eval(RowView{}));
    ResultSet rs;
    {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        const std::vector<std::string> parts = NameParts(b, name).value_or(std::vector<std::string>{name});
        const DbObject* o = FindObject(b, parts);
        if (o == nullptr) {
            throw MakeError(15009, 16, 1,
                            "The object '" + name + "' does not exist in database '" + b.session().database +
                                "' or is invalid for this operation.");
        }
        if (o->definition.empty()) throw MakeError(15197, 16, 1, "There is no text for object '" + name + "'.");
        rs.columns = {{"Text", SqlType::NVarChar, 255}};
        size_t at = 0;
        while (at < o->definition.size()) {
            size_t end = o->definition.find('\n', at);
            end = end == std::string::npos ? o->definition.size() : end + 1;
            Value line = TextValue(o->definition.substr(at, end - at));
            line.national = true;
            rs.rows.push_back({line});
            at = end;
        }
    }
    b.out().resultSet(rs);
    b.out().done(b.session().noCount ? kDoneMore : kDoneMore | kDoneCount, 0xC1, rs.rows.size(), 0xFF);
    b.out().returnStatus(0);
    return Outcome{false, 0, 0xFE, 0xE0};
}

// sp_rename objname, newname [, OBJECT | COLUMN | INDEX]: a table, view,
// procedure, function or trigger, a column of a table, or an index renamed
Outcome Rename(Batch& b, const std::vector<Argument>& args, int line) {
    const std::map<std::string, Value> a = ByName(args, {"@OBJNAME", "@NEWNAME", "@OBJTYPE"}, "sp_rename");
    const std::string objname = ValueText(Arg(a, "@OBJNAME"));
    const std::string newname = ValueText(Arg(a, "@NEWNAME"));
    const Value kind = Arg(a, "@OBJTYPE");
    const std::string type = kind.null ? "OBJECT" : UpperAscii(ValueText(kind));
    auto wrong = [&] {
        return MakeErrorAt(line, 15248, 11, 1,
                           "Either the parameter @objname is ambiguous or the claimed @objtype (" +
                               (kind.null ? std::string() : ValueText(kind)) + ") is wrong.");
    };
    auto taken = [&](const std::string& what) {
        return MakeErrorAt(line, 15335, 11, 1,
                           "Error: The new name '" + newname + "' is already in use as a " + what +
                               " name and would cause a duplicate that is not permitted.");
    };
    std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
    std::vector<std::string> parts = NameParts(b, objname).value_or(std::vector<std::string>{});
    if (parts.empty() || newname.empty()) throw wrong();
    std::string part;  // the column or index
    if (type == "COLUMN" || type == "INDEX") {
        if (parts.size() < 2) throw wrong();
        part = parts.back();
        parts.pop_back();
    } else if (type != "OBJECT") {
        throw wrong();
    }
    DbObject* o = FindObject(b, parts);
    Database* db = DatabaseOf(b, parts);
    if (o == nullptr || db == nullptr) throw wrong();
    const std::string key = ObjectKey(b, parts);
    if (type == "COLUMN") {
        auto column = std::find_if(o->columns.begin(), o->columns.end(),
                                   [&](const TableColumn& c) { return SameName(c.column.name, part); });
        if (column == o->columns.end()) throw wrong();
        if (std::any_of(o->columns.begin(), o->columns.end(),
                        [&](const TableColumn& c) { return SameName(c.column.name, newname); }))
            throw taken("COLUMN");
        b.session().transaction.willChange(*db, key);
        column->column.name = newname;
    } else if (type == "INDEX") {
        auto index = std::find_if(db->parts.begin(), db->parts.end(), [&](const Database::Part& p) {
            return p.kind == 'I' && SameName(p.table, o->name) && SameName(p.name, part);
        });
        if (index == db->parts.end()) throw wrong();
        index->name = newname;
    } else {
        const std::string renamedKey = NameKey(newname);
        if (db->objects.count(renamedKey) > 0) throw taken("object");
        b.session().transaction.willChange(*db, key);
        b.session().transaction.willChange(*db, renamedKey);
        DbObject moved = *o;
        for (auto& [k, other] : db->objects) {
            if (SameName(other.parent, moved.name)) other.parent = newname;
        }
        moved.name = newname;
        db->objects.erase(key);
        db->objects[renamedKey] = moved;
    }
    b.info("Caution: Changing any part of an object name could break scripts and stored procedures.", 15477, line);
    b.out().returnStatus(0);
    return Outcome{false, 0, 0xFE, 0xE0};
}

// Procedures that a script calls for their effect on what the stand-in does
// not keep (logins' defaults, server options, marks): they succeed.
const char* const kAccepted[] = {
    "sp_configure",           "sp_addrolemember",   "sp_droprolemember", "sp_addsrvrolemember", "sp_changedbowner",
    "sp_MS_marksystemobject", "sp_dboption",        "sp_grantdbaccess",  "sp_addlogin",         "sp_adduser",
    "sp_defaultdb",           "sp_settriggerorder", "sp_refreshview",    "sp_recompile",        "sp_updatestats",
    "sp_fulltext_database",   "sp_addmessage",      "sp_dropmessage",    "sp_bindrule",         "sp_unbindrule"};

}  // namespace

std::optional<Outcome> SystemProcedure(Batch& b, const std::string& name, const std::vector<Argument>& args, int line) {
    (void)line;
    if (SameName(name, "sp_executesql")) return ExecuteSql(b, args);
    if (SameName(name, "sp_addextendedproperty")) return ExtendedPropertyCall(b, "ADD", args, name);
    if (SameName(name, "sp_updateextendedproperty")) return ExtendedPropertyCall(b, "UPDATE", args, name);
    if (SameName(name, "sp_dropextendedproperty")) return ExtendedPropertyCall(b, "DROP", args, name);
    if (SameName(name, "sp_helptext")) return HelpText(b, args);
    if (SameName(name, "sp_rename")) return Rename(b, args, line);
    for (const char* accepted : kAccepted) {
        if (SameName(name, accepted)) {
            for (const Argument& a : args) a.value.eval(RowView{});
            b.out().returnStatus(0);
            return Outcome{false, 0, 0xFE, 0xE0};
        }
    }
    return std::nullopt;
}

std::optional<ResultSet> TableFunction(Batch& b, const std::string& name, const std::vector<Value>& args) {
    if (!SameName(name, "fn_listextendedproperty")) return std::nullopt;
    // fn_listextendedproperty (name, level0type, level0name, level1type, level1name, level2type, level2name)
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : NullValue(); };
    ResultSet rs;
    rs.columns = {{"objtype", SqlType::NVarChar, 128},
                  {"objname", SqlType::NVarChar, 128},
                  {"name", SqlType::NVarChar, 128},
                  {"value", SqlType::NVarChar, 4000}};
    std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
    Database* db = b.state().findDatabase(b.session().database);
    if (db == nullptr) return rs;
    for (const ExtendedProperty& p : db->properties) {
        if (!arg(0).null && !SameName(p.name, ValueText(arg(0)))) continue;
        // each level asked for must match; below the last one asked for, none
        bool fits = true;
        size_t given = 0;  // the levels asked for
        for (; given < 3; ++given) {
            const Value type = arg(1 + 2 * given);
            const Value named = arg(2 + 2 * given);
            if (type.null) {
                fits = fits && p.levels[2 * given].empty();
                break;
            }
            fits = fits && SameName(p.levels[2 * given], ValueText(type)) &&
                   (named.null || SameName(p.levels[2 * given + 1], ValueText(named)));
        }
        if (!fits) continue;
        Value value = p.value;
        if (!value.null && value.kind != ValueKind::Binary) value = TextValue(ValueText(value));
        value.national = true;
        const Value type = given == 0 ? NullValue() : TextValue(UpperAscii(p.levels[2 * (given - 1)]));
        const Value object = given == 0 ? NullValue() : TextValue(p.levels[2 * (given - 1) + 1]);
        rs.rows.push_back({type, object, TextValue(p.name), value});
    }
    return rs;
}

}  // namespace standin
