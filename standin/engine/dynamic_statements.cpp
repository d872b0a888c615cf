#include "standin/engine/dynamic_statements.h"

#include <optional>
#include <vector>

#include "standin/engine/session_scope.h"
#include "standin/engine/system_procedures.h"
#include "standin/text.h"

namespace standin {

Nesting::Nesting(SessionContext& session) : session_(session) {
    if (session_.nesting >= 32) {
        throw MakeError(217, 16, 1,
                        "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).");
    }
    ++session_.nesting;
}

Run DynamicStatement(Parser& p) {
    p.expectSymbol("(");
    Expr text = p.expression();
    p.expectSymbol(")");
    EndOfStatement(p);
    return [text](Batch& b) { return RunDynamicText(b, ValueText(text.eval(RowView{})), {}); };
}

Outcome RunDynamicText(Batch& b, const std::string& text, const std::map<std::string, Value>& parameters,
                       int64_t* status, std::map<std::string, Value>* assigned, const ParameterTypes& types) {
    // its statements end in DONEINPROC; their errors are its own, told as they come
    const Nesting level(b.session());
    Batch inner(b.state(), b.session(), b.out(), parameters, true, types);
    if (b.inTry()) inner.enterTry();  // a TRY around it catches its errors
    // what a USE, a SET option or a temporary table made inside did ends with
    // it, however it ends
    const SessionScope scope = EnterScope(b.session());
    bool finished = false;
    try {
        finished = inner.run(text);
    } catch (...) {
        LeaveScope(b.state(), b.session(), scope, b.out());
        throw;
    }
    LeaveScope(b.state(), b.session(), scope, b.out());
    if (!finished) throw Cancelled{};
    if (status != nullptr) *status = CastValue(inner.returnValue(), Column{"", SqlType::Int, 4}).number;
    if (assigned != nullptr) *assigned = inner.assignedParameters();
    Outcome o;
    o.command = 0xE0;
    return o;
}

namespace {

// A kept procedure or function: its parameters in order, each with its type
// and default, and the text of its body.
struct Header {
    struct Parameter {
        std::string name;  // upper-cased, with its @
        std::optional<Column> type;
        Value fallback;
    };
    std::vector<Parameter> parameters;
    std::string body;
};

Header ReadHeader(Batch& b, const std::string& definition) {
    const std::vector<Token> t = Tokenize(definition);
    Parser p(t, b.facts());
    auto word = [&](const char* w) { return p.isWord(w); };
    while (!p.atEnd() && !word("PROC") && !word("PROCEDURE") && !word("FUNCTION")) p.next();
    p.next();
    if (!p.atEnd()) p.objectName();
    Header h;
    // to AS: "(" and the parameters, RETURNS type, WITH options
    while (!p.atEnd() && !word("AS")) {
        if (p.peek().kind != TokenKind::Variable) {
            p.next();
            continue;
        }
        Header::Parameter param;
        param.name = UpperAscii(p.next().text);
        p.acceptWord("AS");
        if (p.isName()) param.type = p.typeName();
        if (p.acceptSymbol("=")) param.fallback = p.expression().eval(RowView{});
        h.parameters.push_back(param);
    }
    if (!p.atEnd()) h.body = definition.substr(p.next().end);
    return h;
}

// The parameters' values: the arguments by place or by name, else defaults.
std::map<std::string, Value> Bind(const Header& h, const std::vector<std::pair<std::string, Value>>& given,
                                  const std::string& name) {
    std::map<std::string, Value> values;
    for (const Header::Parameter& param : h.parameters)
        values[param.name] = param.type ? CastValue(param.fallback, *param.type) : param.fallback;
    size_t place = 0;
    for (const auto& [key, value] : given) {
        const Header::Parameter* target = nullptr;
        if (key.empty()) {
            if (place >= h.parameters.size()) {
                throw MakeError(8144, 16, 2, "Procedure or function " + name + " has too many arguments specified.");
            }
            target = &h.parameters[place++];
        } else {
            for (const Header::Parameter& param : h.parameters) {
                if (param.name == key) target = &param;
            }
            if (target == nullptr)
                throw MakeError(8145, 16, 2, key + " is not a parameter for procedure " + name + ".");
        }
        values[target->name] = target->type ? ParameterValue(value, *target->type) : value;
    }
    return values;
}

ParameterTypes TypesOf(const Header& h) {
    ParameterTypes types;
    for (const Header::Parameter& param : h.parameters) {
        if (param.type) types[param.name] = *param.type;
    }
    return types;
}

}  // namespace

void PassBack(Batch& b, const std::vector<Argument>& args, const std::vector<std::string>& parameters,
              const std::map<std::string, Value>& assigned) {
    size_t place = 0;
    for (const Argument& a : args) {
        const std::string parameter = a.name.empty() ? (place < parameters.size() ? parameters[place] : "") : a.name;
        if (a.name.empty()) ++place;
        if (a.output.empty()) continue;
        auto it = assigned.find(parameter);
        if (it != assigned.end()) b.assign(a.output, it->second);
    }
}

int64_t RunProcedure(Batch& b, const std::string& name, const std::string& definition,
                     const std::vector<Argument>& args) {
    const Header h = ReadHeader(b, definition);
    std::vector<std::pair<std::string, Value>> given;
    for (const Argument& a : args) {
        if (!a.isDefault) given.emplace_back(a.name, a.value.eval(RowView{}));
    }
    int64_t status = 0;
    std::map<std::string, Value> assigned;
    RunDynamicText(b, h.body, Bind(h, given, name), &status, &assigned, TypesOf(h));
    std::vector<std::string> order;
    for (const Header::Parameter& param : h.parameters) order.push_back(param.name);
    PassBack(b, args, order, assigned);
    return status;
}

Value RunFunction(Batch& b, const std::string& name, const std::string& definition, const std::vector<Value>& args) {
    const Header h = ReadHeader(b, definition);
    std::vector<std::pair<std::string, Value>> given;
    for (const Value& v : args) given.emplace_back("", v);
    if (given.size() < h.parameters.size()) {
        throw MakeError(
            313, 16, 2,
            "An insufficient number of arguments were supplied for the procedure or function " + name + ".");
    }
    // a function's body sends nothing; its errors are those of the statement that calls it
    const Nesting level(b.session());
    TokenWriter silent(kTds74);
    const std::map<std::string, Value> parameters = Bind(h, given, name);
    Batch inner(b.state(), b.session(), silent, parameters, true, TypesOf(h));
    inner.enterTry();
    if (!inner.run(h.body)) throw Cancelled{};
    return inner.returnValue();
}

}  // namespace standin
