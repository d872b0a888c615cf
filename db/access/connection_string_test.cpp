#include "db/access/connection_string.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "db/access/failure_numbers.h"

namespace {

struct BuildCase {
    const char* what;
    const char* user;
    const char* password;
    const char* database;
    const char* expected;
};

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
                      BuildCase{"closing braces as they are", "s}a", "x}}y", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=s}a;"
                                "pwd=x}}y;database=Master;"},
                      BuildCase{"blanks at either end as they are", " sa ", "  ", "Master",
                                "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid= sa ;pwd=  ;"
                                "database=Master;"},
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

struct RefusalCase {
    const char* user;
    const char* password;
    const char* database;
    const char* named;  // the value the refusal names
};

class RefusedValueTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedValueTest, NamesTheValueAndNeverShowsIt) {
    const RefusalCase& c = GetParam();
    try {
        modTalmerin::BuildConnectionString("127.0.0.1", c.database, c.user, c.password);
        FAIL() << "no failure";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Number, dbaccess::kInvalidArgument);
        EXPECT_EQ(failure.Description.rfind(std::string("The ") + c.named + " cannot be passed to the driver", 0), 0u)
            << failure.Description;
        EXPECT_EQ(failure.Description.find(c.password), std::string::npos) << failure.Description;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedValueTest,
                         ::testing::Values(RefusalCase{"sa", "x};uid=evil", "Master", "password"},
                                           RefusalCase{"sa", "{ab}", "Master", "password"},
                                           RefusalCase{"sa", "{}", "Master", "password"},
                                           RefusalCase{"a;}", "secret8", "Master", "user name"},
                                           RefusalCase{"sa", "secret9", "{db}", "database name"},
                                           // the first value that cannot be written is the one named
                                           RefusalCase{"{u}", "{p}", "Master", "user name"}));

TEST(ConnectionStringValueTest, ReadsBackEveryValueAsBuilt) {
    const char* values[] = {"secret", "", "a;b", "}", "{", "x}}y", "; pwd=stolen;{", "é;ü{"};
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
