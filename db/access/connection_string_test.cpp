/*
 * Checks the text BuildConnectionString produces, the refusals it raises and whether its values
 * can be read back. Two tables of cases drive the first two checks, one comparing whole strings
 * and the other the fields of the failure. The third feeds built strings to ConnectionStringValue,
 * a small reader defined here on top of Trimmed and SameKey, so no driver or server takes part.
 */
#include "db/access/connection_string.h"

#include <gtest/gtest.h>

#include <cctype>

#include "common/failure.h"
#include "db/access/failure_numbers.h"

namespace {

// Text of blanks only must return early: substr with a start of npos would throw. For " uid" the
// first kept index is 1 and the last 3, which gives a length of 3.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SameKey(const std::string& a, const std::string& b) {
    // Equal sizes let the loop index both strings with the same i.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char can hold for
        // bytes beyond ASCII; hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The value of an attribute as FreeTDS reads it back (key compared
// case-free; a braced value ends at its first "}", no doubling undone);
// empty when the string has no such attribute.
std::string ConnectionStringValue(const std::string& text, const std::string& key) {
    // at is the start of the next attribute. In "uid={a;b};pwd=x;" the first "=" is at 3 and the
    // brace at 4; the closing brace at 8 gives a value of 8 - 4 - 1 = 3 characters, "a;b", and at
    // moves to 10, the "p" of pwd.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find('=', at);
        if (equals == std::string::npos) break;
        const std::string name = Trimmed(text.substr(at, equals - at));
        std::string value;
        at = equals + 1;
        if (at < text.size() && text[at] == '{') {
            // Without a closing brace the value takes the rest of the text and the loop ends.
            const std::size_t close = text.find('}', at + 1);
            value = text.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
            at = close == std::string::npos ? text.size() : close + 1;
            // Anything between the closing brace and the next semicolon is skipped and belongs to
            // no value.
            const std::size_t semicolon = text.find(';', at);
            at = semicolon == std::string::npos ? text.size() : semicolon + 1;
        } else {
            // Only a semicolon ends a bare value, so "p=w" keeps its equals sign and "x}}y" its
            // braces.
            const std::size_t semicolon = text.find(';', at);
            value = text.substr(at, semicolon == std::string::npos ? std::string::npos : semicolon - at);
            at = semicolon == std::string::npos ? text.size() : semicolon + 1;
        }
        // Compared only after the whole value has been passed, so text inside a value that looks
        // like an attribute is never taken for a key.
        if (SameKey(name, key)) return value;  // the first one counts, as for drivers
    }
    return {};
}

struct BuildCase {
    // Serves as the printed label and, through the lambda at the end of the table, as the test's
    // name.
    const char* what;
    const char* user;
    const char* password;
    const char* database;
    const char* expected;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.what; }

class BuildConnectionStringTest : public ::testing::TestWithParam<BuildCase> {};

// Compares the complete string, which also fixes the order of the attributes, the constant head
// and the final semicolon.
TEST_P(BuildConnectionStringTest, GivesTheAttributesInOrderWithValuesQuoted) {
    const BuildCase& c = GetParam();
    EXPECT_EQ(modTalmerin::BuildConnectionString("127.0.0.1", c.database, c.user, c.password), c.expected);
}

// Braces appear only where a value holds a semicolon or begins with "{". Thus "{x" becomes "{{x}",
// which a reader ends at the first "}" and gets back as "{x", while "x}}y" meets neither condition
// and stays bare.
INSTANTIATE_TEST_SUITE_P(
    Values, BuildConnectionStringTest,
    ::testing::Values(BuildCase{"plain", "sa", "secret", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=sa;pwd=secret;"
                                "database=Master;"},
                      BuildCase{"empty password", "sa", "", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=sa;pwd=;"
                                "database=Master;"},
                      BuildCase{"semicolon", "sa", "a;b", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=sa;pwd={a;b};"
                                "database=Master;"},
                      BuildCase{"closing braces as they are", "s}a", "x}}y", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=s}a;"
                                "pwd=x}}y;database=Master;"},
                      BuildCase{"blanks at either end as they are", " sa ", "  ", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid= sa ;pwd=  ;"
                                "database=Master;"},
                      BuildCase{"opening brace", "sa", "{x", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=sa;pwd={{x};"
                                "database=Master;"},
                      BuildCase{"braces in mid value as they are", "sa", "a{b}c", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=sa;pwd=a{b}c;"
                                "database=Master;"},
                      BuildCase{"blank, equals and quotes stay as they are", "s a", "p=w'd\"", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=s a;pwd=p=w'd\";"
                                "database=Master;"},
                      BuildCase{"a database cannot add an attribute", "sa", "secret", "db;uid=other",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=sa;pwd=secret;"
                                "database={db;uid=other};"}),
    [](const auto& param_info) {
        // GoogleTest takes only letters, digits and underscores in a name, so "empty password"
        // becomes "empty_password". Names must also be unique: two labels that differ only in
        // punctuation would collide.
        std::string name;
        for (const char* p = param_info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

struct RefusalCase {
    // Seen only through PrintTo; this table has no name generator, so its tests are numbered.
    const char* name;
    const char* user;
    const char* password;
    const char* database;
    const char* named;  // the value the refusal names
};

// Names the case in test output, instead of its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedValueTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedValueTest, NamesTheValueAndNeverShowsIt) {
    const RefusalCase& c = GetParam();
    try {
        modTalmerin::BuildConnectionString("127.0.0.1", c.database, c.user, c.password);
        FAIL() << "no failure";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Number, dbaccess::kInvalidArgument);
        // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
        EXPECT_EQ(failure.Description.rfind(std::string("The ") + c.named + " cannot be passed to the driver", 0), 0u)
            << failure.Description;
        // Checked even when another value is the one refused. A new case needs a password that the
        // fixed wording does not contain: "}" alone occurs in it, and an empty string is found in
        // any text.
        EXPECT_EQ(failure.Description.find(c.password), std::string::npos) << failure.Description;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedValueTest,
                         ::testing::Values(RefusalCase{"PasswordClosingTheBrace", "sa", "x};uid=evil", "Master",
                                                       "password"},
                                           RefusalCase{"PasswordInBraces", "sa", "{ab}", "Master", "password"},
                                           RefusalCase{"PasswordEmptyBraces", "sa", "{}", "Master", "password"},
                                           RefusalCase{"UserWithBrace", "a;}", "secret8", "Master", "user name"},
                                           RefusalCase{"DatabaseInBraces", "sa", "secret9", "{db}", "database name"},
                                           // the first value that cannot be written is the one named
                                           RefusalCase{"FirstRefusedIsNamed", "{u}", "{p}", "Master", "user name"}));

// The same value fills three neighbouring attributes, so one that spilled over would spoil the
// next. The key "PWD" is written "pwd" in the string, which exercises the case-free comparison. An
// empty value reads like a missing attribute here; the table above pins its exact text.
TEST(ConnectionStringValueTest, ReadsBackEveryValueAsBuilt) {
    // Each value must be one the builder accepts. "}" passes because it needs no braces, and "{"
    // is written as "{{}". "; pwd=stolen;{" carries a false attribute that has to come back as
    // plain text.
    const char* values[] = {"secret", "", "a;b", "}", "{", "x}}y", "; pwd=stolen;{", "é;ü{"};
    for (const char* v : values) {
        const std::string text = modTalmerin::BuildConnectionString("srv", v, v, v);
        EXPECT_EQ(ConnectionStringValue(text, "PWD"), v) << text;
        EXPECT_EQ(ConnectionStringValue(text, "uid"), v) << text;
        EXPECT_EQ(ConnectionStringValue(text, "database"), v) << text;
        EXPECT_EQ(ConnectionStringValue(text, "server"), "srv") << text;
        EXPECT_EQ(ConnectionStringValue(text, "driver"), "SQL Server") << text;
    }
}

}  // namespace
