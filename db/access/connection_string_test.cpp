#include "db/access/connection_string.h"

#include <gtest/gtest.h>

namespace {

struct BuildCase {
    const char* what;
    const char* user;
    const char* password;
    const char* database;
    const char* expected;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.what; }

class BuildConnectionStringTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildConnectionStringTest, GivesTheAttributesInOrderWithValuesQuoted) {
    const BuildCase& c = GetParam();
    EXPECT_EQ(modTalmerin::BuildConnectionString("127.0.0.1", c.database, c.user, c.password), c.expected);
}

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
                      BuildCase{"closing brace doubled", "s}a", "x}}y", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid={s}}a};"
                                "pwd={x}}}}y};database=Master;"},
                      BuildCase{"opening brace", "sa", "{x", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=sa;pwd={{x};"
                                "database=Master;"},
                      BuildCase{"blank, equals and quotes stay as they are", "s a", "p=w'd\"", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=s a;pwd=p=w'd\";"
                                "database=Master;"},
                      BuildCase{"a database cannot add an attribute", "sa", "secret", "db;uid=other",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=sa;pwd=secret;"
                                "database={db;uid=other};"}),
    [](const auto& param_info) {
        std::string name;
        for (const char* p = param_info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(ConnectionStringValueTest, ReadsBackEveryValueAsBuilt) {
    const char* values[] = {"secret", "", "a;b", "}", "{", "{}", "x}}y;z{", "; pwd=stolen;", "é;ü}"};
    for (const char* v : values) {
        const std::string text = modTalmerin::BuildConnectionString("srv", v, v, v);
        EXPECT_EQ(dbaccess::ConnectionStringValue(text, "PWD"), v) << text;
        EXPECT_EQ(dbaccess::ConnectionStringValue(text, "uid"), v) << text;
        EXPECT_EQ(dbaccess::ConnectionStringValue(text, "database"), v) << text;
        EXPECT_EQ(dbaccess::ConnectionStringValue(text, "server"), "srv") << text;
        EXPECT_EQ(dbaccess::ConnectionStringValue(text, "driver"), "SQL Server") << text;
    }
}

}  // namespace
