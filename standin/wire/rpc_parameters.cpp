#include "standin/wire/rpc_parameters.h"

#include <cstdio>
#include <cstdlib>

#include "standin/engine/conversions.h"
#include "standin/sql/lexer.h"
#include "standin/sql/sql_parser.h"
#include "standin/text.h"

namespace standin {

std::vector<ParameterDefinition> ParseDefinitions(const std::string& definitions) {
    std::vector<ParameterDefinition> out;
    std::vector<Token> tokens;
    try {
        tokens = Tokenize(definitions);
    } catch (const LexError&) {
        return out;
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Variable) continue;
        ParameterDefinition d;
        d.name = tokens[i].text;
        size_t k = i + 1;
        if (k < tokens.size() && tokens[k].kind == TokenKind::Word && UpperAscii(tokens[k].text) == "AS") ++k;
        std::string typeName = k < tokens.size() ? tokens[k++].text : "";
        std::vector<int> numbers;
        bool max = false;
        if (k < tokens.size() && tokens[k].text == "(") {
            for (++k; k < tokens.size() && tokens[k].text != ")"; ++k) {
                if (tokens[k].kind == TokenKind::Number)
                    numbers.push_back(static_cast<int>(std::strtol(tokens[k].text.c_str(), nullptr, 10)));
                max = max || UpperAscii(tokens[k].text) == "MAX";
            }
        }
        d.type = NamedType(typeName, numbers, max);
        for (; k < tokens.size() && tokens[k].text != ","; ++k) {
            const std::string w = UpperAscii(tokens[k].text);
            d.output = d.output || w == "OUTPUT" || w == "OUT";
        }
        out.push_back(d);
        i = k;
    }
    return out;
}

namespace {

// The definition of the request's parameter i (from `first` on).
const ParameterDefinition* DefinitionOf(const RpcRequest& req, size_t first, size_t i,
                                        const std::vector<ParameterDefinition>& definitions) {
    const std::string& name = req.parameters[i].name;
    if (name.empty()) return i - first < definitions.size() ? &definitions[i - first] : nullptr;
    for (const ParameterDefinition& d : definitions) {
        if (SameName(d.name, name)) return &d;
    }
    return nullptr;
}

}  // namespace

ParameterTypes DefinedTypes(const std::vector<ParameterDefinition>& definitions) {
    ParameterTypes types;
    for (const ParameterDefinition& d : definitions) {
        if (d.type) types[d.name] = *d.type;
    }
    return types;
}

std::map<std::string, Value> ParameterValues(const RpcRequest& req, size_t first,
                                             const std::vector<ParameterDefinition>& definitions) {
    std::map<std::string, Value> out;
    for (size_t i = first; i < req.parameters.size(); ++i) {
        const ParameterDefinition* d = DefinitionOf(req, first, i, definitions);
        const std::string name = req.parameters[i].name.empty() && d != nullptr ? d->name : req.parameters[i].name;
        if (name.empty()) continue;
        out[name] =
            d != nullptr && d->type ? ParameterValue(req.parameters[i].value, *d->type) : req.parameters[i].value;
    }
    return out;
}

void WriteOutputParameters(TokenWriter& out, const RpcRequest& req, size_t first,
                           const std::vector<ParameterDefinition>& definitions,
                           const std::map<std::string, Value>& assigned) {
    for (size_t i = first; i < req.parameters.size(); ++i) {
        if (!req.parameters[i].output) continue;
        const ParameterDefinition* d = DefinitionOf(req, first, i, definitions);
        if (d == nullptr || !d->output) continue;  // an OUTPUT the definitions do not grant is sent no value
        const auto it = assigned.find(UpperAscii(d->name));
        Value v = it != assigned.end() ? it->second : req.parameters[i].value;
        const Column type = d->type ? *d->type : TypeOfValues(d->name, {v}, v.national);
        if (d->type) v = ParameterValue(v, type);
        out.returnValue(static_cast<uint16_t>(i), d->name, type, v);
    }
}

std::string Literal(const Value& v) {
    if (v.null) return "NULL";
    if (v.isNumber) return std::to_string(v.number);
    switch (v.kind) {
        case ValueKind::Decimal: return v.text;
        case ValueKind::Float: {
            char buf[40];
            (void)std::snprintf(buf, sizeof buf, "%.17e", v.real);
            return buf;
        }
        case ValueKind::Binary: {
            std::string out = "0x";
            for (const char c : v.text) {
                char buf[4];
                (void)std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(c));
                out += buf;
            }
            return out;
        }
        case ValueKind::DateTime:
        case ValueKind::Date:
        case ValueKind::DateTime2:
            return "'" + ValueAsText(DateTimeValue(ValueKind::DateTime2, v.number, v.ticks, 7)) + "'";
        case ValueKind::Guid: return "'" + ValueAsText(v) + "'";
        case ValueKind::Money: return "CAST('" + MoneyText(v.number, 2) + "' AS money)";
        case ValueKind::Time:
        case ValueKind::DateTimeOffset: return "'" + ValueAsText(v) + "'";
        case ValueKind::Plain: break;
    }
    std::string out = "N'";
    for (char c : v.text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

}  // namespace standin
