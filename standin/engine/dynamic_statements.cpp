#include "standin/engine/dynamic_statements.h"

#include <cstdlib>
#include <vector>

#include "standin/engine/system_procedures.h"
#include "standin/text.h"

namespace standin {

Run DynamicStatement(Parser& p) {
    p.expectSymbol("(");
    Expr text = p.expression();
    p.expectSymbol(")");
    EndOfStatement(p);
    return [text](Batch& b) { return RunDynamicText(b, ValueText(text.eval(RowView{})), {}); };
}

Outcome RunDynamicText(Batch& b, const std::string& text, const std::map<std::string, Value>& parameters,
                       int64_t* status) {
    // its statements end in DONEINPROC; their errors are its own, told as they come
    Batch inner(b.state(), b.session(), b.out(), parameters, true);
    if (!inner.run(text)) throw Cancelled{};
    if (status != nullptr) *status = inner.returnStatus();
    Outcome o;
    o.command = 0xE0;
    return o;
}

int64_t RunProcedure(Batch& b, const std::string& name, const std::string& definition, const std::vector<Argument>& args) {
    const std::vector<Token> t = Tokenize(definition);
    size_t i = 0;
    while (i < t.size() && !(t[i].kind == TokenKind::Word && (UpperAscii(t[i].text) == "PROC" ||
                                                              UpperAscii(t[i].text) == "PROCEDURE")))
        ++i;
    ++i;
    while (i < t.size() && (t[i].kind == TokenKind::Word || t[i].kind == TokenKind::QuotedName || t[i].text == ".")) {
        if (t[i].kind == TokenKind::Word && UpperAscii(t[i].text) == "AS") break;
        ++i;
    }
    // the parameters in order, with their defaults
    std::vector<std::pair<std::string, Value>> declared;
    while (i < t.size() && t[i].kind != TokenKind::End && !(t[i].kind == TokenKind::Word && UpperAscii(t[i].text) == "AS")) {
        if (t[i].kind == TokenKind::Variable) {
            declared.emplace_back(UpperAscii(t[i].text), NullValue());
        } else if (t[i].text == "=" && t[i].kind == TokenKind::Symbol && !declared.empty() && i + 1 < t.size()) {
            const Token& d = t[++i];
            if (d.kind == TokenKind::Number) declared.back().second = IntValue(std::strtoll(d.text.c_str(), nullptr, 10));
            if (d.kind == TokenKind::String) {
                declared.back().second = TextValue(d.text);
                declared.back().second.national = d.national;
            }
        }
        ++i;
    }
    const std::string body = i < t.size() && t[i].kind != TokenKind::End ? definition.substr(t[i].end) : "";
    std::map<std::string, Value> parameters(declared.begin(), declared.end());
    size_t place = 0;
    for (const Argument& a : args) {
        const std::string key = a.name.empty() ? (place < declared.size() ? declared[place++].first : "") : a.name;
        if (key.empty()) {
            throw MakeError(8144, 16, 2, "Procedure or function " + name + " has too many arguments specified.");
        }
        if (parameters.count(key) == 0) {
            throw MakeError(8145, 16, 2, a.name + " is not a parameter for procedure " + name + ".");
        }
        if (!a.isDefault) parameters[key] = a.value.eval(RowView{});
    }
    int64_t status = 0;
    RunDynamicText(b, body, parameters, &status);
    return status;
}

}  // namespace standin
