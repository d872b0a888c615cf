// Any database name, folder and sizes: the stand-in's T-SQL lexer reads each
// built statement back as exactly one statement of its shape, holding
// exactly the given name, folder and sizes. A size that is no whole number
// from 0 to 2147483647 is refused before any text is built (the server
// judges whether a whole number is big enough).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/run_settings.h"
#include "db/database_creation.h"
#include "db/database_removal.h"
#include "standin/sql/lexer.h"

namespace {

using standin::TokenKind;

// Traps instead of using assert, so that a broken rule stops the fuzzer in builds with NDEBUG too.
void Check(bool holds) {
    if (!holds) __builtin_trap();
}

// One token the statement must hold; national is compared for strings only.
struct Expected {
    TokenKind kind;
    std::string text;
    bool national = false;
};

Expected W(const std::string& word) { return {TokenKind::Word, word}; }
Expected S(const std::string& symbol) { return {TokenKind::Symbol, symbol}; }
Expected Name(const std::string& name) { return {TokenKind::QuotedName, name}; }
Expected Literal(const std::string& text) { return {TokenKind::String, text, true}; }
Expected Number(const std::string& digits) { return {TokenKind::Number, digits}; }

// Kind and text must match token by token, letter case included, so a value that ends its quotes
// or brackets early changes the list and is caught.
void CheckReadsBack(const std::string& statement, const std::vector<Expected>& expected) {
    std::vector<standin::Token> tokens;
    try {
        tokens = standin::Tokenize(statement);
    } catch (const standin::LexError&) {
        Check(false);
    }
    // The lexer adds one End token: DROP DATABASE [x] has three expected tokens and must give
    // four. Checking the count first also keeps the index below within both lists.
    Check(tokens.size() == expected.size() + 1 && tokens.back().kind == TokenKind::End);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Check(tokens[i].kind == expected[i].kind);
        Check(tokens[i].text == expected[i].text);
        if (expected[i].kind == TokenKind::String) Check(tokens[i].national);
    }
}

// The size as the statement must carry it: digits alone, 0 to 2147483647.
bool WholeSize(const std::string& text, std::string& digits) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // Drops leading zeros but keeps the last digit: "007" gives position 2 and so "7"; "000" has
    // no other digit, so the smaller value, 2, leaves "0".
    digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
    // The length is tested first, since std::stoll throws on a number too long for it; ten digits
    // fit.
    return digits.size() <= 10 && std::stoll(digits) <= 2147483647LL;
}

// One branch gives whole numbers, negative ones included; the other gives up to 14 arbitrary
// bytes, enough for numbers beyond the range.
std::string SizeText(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) return std::to_string(input.ConsumeIntegral<std::int32_t>());
    return input.ConsumeRandomLengthString(14);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    modTalmerin::RunSettingsRecord& settings = modTalmerin::RunSettings;
    // The settings are global and outlive one input, so each call starts from the defaults.
    settings = modTalmerin::RunSettingsRecord{};
    settings.DatabaseName = input.ConsumeRandomLengthString(48);
    settings.DatabasePath = input.ConsumeRandomLengthString(48);
    settings.PrimaryFileSize = SizeText(input);
    settings.LogFileSize = SizeText(input);
    // A command line holds no NUL.
    for (const std::string* value : {&settings.DatabaseName, &settings.DatabasePath}) {
        if (value->find('\0') != std::string::npos) return 0;
    }
    const std::string& name = settings.DatabaseName;
    const std::string& path = settings.DatabasePath;

    // These two statements depend on the name and not on the sizes, so they are checked before a
    // refused size can end the call.
    CheckReadsBack(modTalmerin::BuildExistenceQuery(),
                   {W("select"), S("*"), W("from"), W("sysdatabases"), W("where"), W("name"), S("="), Literal(name)});
    CheckReadsBack(modTalmerin::BuildDropStatement(), {W("DROP"), W("DATABASE"), Name(name)});

    std::string primary, log;
    // A bad primary size leaves log empty, because the second call is skipped; the digits are read
    // only after both sizes have passed.
    const bool sizesWhole = WholeSize(settings.PrimaryFileSize, primary) && WholeSize(settings.LogFileSize, log);
    std::string create;
    try {
        create = modTalmerin::BuildCreateStatement();
    } catch (const modTalmerin::Failure&) {
        // A refusal is right only when a size is bad; the check after the catch holds the other
        // direction, that a built statement means two good sizes.
        Check(!sizesWhole);
        return 0;
    }
    Check(sizesWhole);
    // Suffixes belong inside the brackets and the path literal: name X in C:\D gives [X_dat] and
    // C:\D\Xdat.mdf. Sizes are expected without leading zeros, and MB follows the log's numbers
    // only.
    CheckReadsBack(create, {W("CREATE"),
                            W("DATABASE"),
                            Name(name),
                            W("ON"),
                            S("("),
                            W("NAME"),
                            S("="),
                            Name(name + "_dat"),
                            S(","),
                            W("FILENAME"),
                            S("="),
                            Literal(path + "\\" + name + "dat.mdf"),
                            S(","),
                            W("SIZE"),
                            S("="),
                            Number(primary),
                            S(","),
                            W("FILEGROWTH"),
                            S("="),
                            Number("10"),
                            S(")"),
                            W("LOG"),
                            W("ON"),
                            S("("),
                            W("NAME"),
                            S("="),
                            Name(name + "_log"),
                            S(","),
                            W("FILENAME"),
                            S("="),
                            Literal(path + "\\" + name + "log.ldf"),
                            S(","),
                            W("SIZE"),
                            S("="),
                            Number(log),
                            W("MB"),
                            S(","),
                            W("FILEGROWTH"),
                            S("="),
                            Number("5"),
                            W("MB"),
                            S(")")});
    return 0;
}
