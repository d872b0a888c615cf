#include "standin/engine/expression_types.h"

#include <gtest/gtest.h>

#include "standin/engine/conversions.h"

namespace standin {
namespace {

Column Type(const std::string& name, const std::vector<int>& numbers = {}, bool max = false) {
    return *NamedType(name, numbers, max);
}

// "numeric(13,2)", "varchar(5)", "int": the type as SQL Server names it.
std::string Named(const std::optional<Column>& c) {
    if (!c) return "from its values";
    std::string name = TypeName(c->type);
    if (c->type == SqlType::Decimal)
        return name + "(" + std::to_string(c->precision) + "," + std::to_string(c->scale) + ")";
    if (c->type == SqlType::VarChar || c->type == SqlType::NVarChar || c->type == SqlType::Char ||
        c->type == SqlType::NChar || c->type == SqlType::VarBinary)
        return name + "(" + (c->length == kMaxLength ? std::string("max") : std::to_string(c->length)) + ")";
    return name;
}

// The precision and scale rules of decimal arithmetic, with the scale cut
// where the precision passes 38, and the kinds that meet by precedence.
TEST(ExpressionTypes, ArithmeticGivesSqlServersResultTypes) {
    const struct {
        char op;
        Column a;
        Column b;
        const char* expected;
    } kCases[] = {
        {'+', Type("int"), Type("int"), "int"},
        {'*', Type("tinyint"), Type("smallint"), "int"},
        {'-', Type("bigint"), Type("bit"), "bigint"},
        {'+', Type("int"), Type("decimal", {10, 2}), "numeric(13,2)"},
        {'*', Type("decimal", {5, 1}), Type("decimal", {5, 1}), "numeric(11,2)"},
        {'/', Type("decimal", {5, 1}), Type("int"), "numeric(16,12)"},
        {'%', Type("decimal", {10, 2}), Type("decimal", {6, 3}), "numeric(6,3)"},
        {'+', Type("decimal", {38, 2}), Type("decimal", {38, 2}), "numeric(38,2)"},
        {'+', Type("decimal", {38, 10}), Type("decimal", {20, 0}), "numeric(38,10)"},
        {'/', Type("decimal", {38, 10}), Type("decimal", {38, 10}), "numeric(38,6)"},
        {'*', Type("decimal", {20, 10}), Type("decimal", {20, 10}), "numeric(38,17)"},
        {'*', Type("decimal", {30, 2}), Type("decimal", {10, 2}), "numeric(38,4)"},
        {'+', Type("money"), Type("int"), "money"},
        {'+', Type("money"), Type("decimal", {5, 2}), "numeric(20,4)"},
        {'*', Type("real"), Type("decimal", {5, 2}), "real"},
        {'-', Type("float"), Type("money"), "float"},
        {'+', Type("varchar", {3}), Type("nvarchar", {4}), "nvarchar(7)"},
        {'+', Type("varchar", {6000}), Type("varchar", {6000}), "varchar(8000)"},
        {'+', Type("varchar", {10}), Type("varchar", {}, true), "varchar(max)"},
        {'+', Type("char", {4}), Type("varchar", {3}), "varchar(7)"},
        {'+', Type("varbinary", {2}), Type("binary", {3}), "varbinary(5)"},
        {'+', Type("varchar", {3}), Type("int"), "int"},
        {'*', Type("varchar", {3}), Type("int"), "from its values"},
        {'+', Type("datetime"), Type("int"), "from its values"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Named(ArithmeticType(c.op, c.a, c.b)), c.expected) << Named(c.a) << " " << c.op << " " << Named(c.b);
    }
}

// CASE, COALESCE and UNION: the higher type by precedence, as long or as
// precise as both; a NULL takes the others' type.
TEST(ExpressionTypes, TypesMeetByPrecedence) {
    const OperandType null{std::nullopt, true};
    const struct {
        std::vector<OperandType> operands;
        const char* expected;
    } kCases[] = {
        {{{Type("money")}, {Type("int")}}, "money"},
        {{{Type("int")}, {Type("varchar", {10})}}, "int"},
        {{{Type("varchar", {10})}, {Type("date")}}, "date"},
        {{{Type("time", {3})}, {Type("float")}}, "time"},
        {{{Type("datetime")}, {Type("datetime2", {3})}}, "datetime2"},
        {{{Type("decimal", {10, 2})}, {Type("int")}}, "numeric(12,2)"},
        {{{Type("decimal", {5, 4})}, {Type("decimal", {10, 1})}}, "numeric(13,4)"},
        {{{Type("smallmoney")}, {Type("money")}}, "money"},
        {{{Type("varchar", {3})}, {Type("nvarchar", {2})}}, "nvarchar(3)"},
        {{{Type("char", {3})}, {Type("varchar", {5})}}, "varchar(5)"},
        {{null, {Type("varchar", {2})}}, "varchar(2)"},
        {{null, null}, "int"},
        {{{Type("int")}, {}}, "from its values"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Named(CommonTypeOf(c.operands)), c.expected) << c.expected;
}

TEST(ExpressionTypes, FunctionsGiveTheirDocumentedTypes) {
    const OperandType text{Type("char", {6})};
    const OperandType wide{Type("nvarchar", {}, true)};
    EXPECT_EQ(Named(FunctionType("ISNULL", {{Type("varchar", {2})}, {Type("int")}})), "varchar(2)");
    EXPECT_EQ(Named(FunctionType("ISNULL", {{std::nullopt, true}, {Type("money")}})), "money");
    EXPECT_EQ(Named(FunctionType("COALESCE", {{std::nullopt, true}, {Type("int")}, {Type("money")}})), "money");
    EXPECT_EQ(Named(FunctionType("IIF", {{Type("int")}, {Type("int")}, {Type("float")}})), "float");
    EXPECT_EQ(Named(FunctionType("UPPER", {text})), "varchar(6)");
    EXPECT_EQ(Named(FunctionType("SUBSTRING", {wide, {Type("int")}, {Type("int")}})), "nvarchar(max)");
    EXPECT_EQ(Named(FunctionType("LEN", {text})), "int");
    EXPECT_EQ(Named(FunctionType("DATALENGTH", {wide})), "bigint");
    EXPECT_EQ(Named(FunctionType("DATEADD", {text, {Type("int")}, {Type("date")}})), "date");
    EXPECT_EQ(Named(FunctionType("UPPER", {{Type("int")}})), "from its values");
    EXPECT_EQ(Named(FunctionType("REPLACE", {text, text, text})), "from its values");
}

}  // namespace
}  // namespace standin
