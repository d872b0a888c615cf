#include "db/access/server_name.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace dbaccess {
namespace {

TEST(ServerName, TheThreeFormsOfSqlcmd) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* instance;
    };
    for (const Case& c : {Case{"db1", "db1", 0, ""}, Case{"10.0.0.7,1", "10.0.0.7", 1, ""},
                          Case{"db-1.example.com,65535", "db-1.example.com", 65535, ""},
                          Case{"my_host\\SQLEXPRESS", "my_host", 0, "SQLEXPRESS"},
                          Case{"h\\A$#_6789012345", "h", 0, "A$#_6789012345"}}) {
        const std::optional<ServerName> server = ParseServerName(c.text);
        ASSERT_TRUE(server) << c.text;
        EXPECT_EQ(server->host, c.host);
        EXPECT_EQ(server->port, c.port);
        EXPECT_EQ(server->instance, c.instance);
    }
}

// Nothing that could end or open a value of the connection string, or name
// another attribute, is taken.
TEST(ServerName, AnythingElseIsRefused) {
    for (const char* text : {"",
                             ",1433",
                             "\\SQLEXPRESS",
                             "host,",
                             "host,0",
                             "host,65536",
                             "host,01433x",
                             "host,+1",
                             "host, 1433",
                             "host\\",
                             "host\\ABCDEFGHIJKLMNOPQ",
                             "host\\a,1",
                             "host,1\\a",
                             "host;uid=sa",
                             "{host}",
                             "host}",
                             "host\\in}st",
                             "host\\in;st",
                             "ho st",
                             "host\t",
                             "tcp:host",
                             "[::1]",
                             "host,1,2"}) {
        EXPECT_EQ(ParseServerName(text), std::nullopt) << text;
    }
    EXPECT_EQ(ParseServerName(std::string("host\0x", 6)), std::nullopt);
    EXPECT_EQ(ParseServerName(std::string(254, 'h')), std::nullopt);
    EXPECT_TRUE(ParseServerName(std::string(253, 'h')));
}

// FreeTDS takes the port from TDSPORT alone, over the connection string's.
TEST(ServerName, TheConnectionStringsServerCarriesThePort) {
    const char* before = std::getenv("TDSPORT");
    const std::string saved = before == nullptr ? "" : before;
    setenv("TDSPORT", "1433", 1);
    EXPECT_EQ(ConnectionServer(*ParseServerName("db1")), "db1");
    EXPECT_STREQ(std::getenv("TDSPORT"), "1433");
    EXPECT_EQ(ConnectionServer(*ParseServerName("db1,1500")), "db1,1500");
    EXPECT_STREQ(std::getenv("TDSPORT"), "1500");
    if (before == nullptr) {
        unsetenv("TDSPORT");
    } else {
        setenv("TDSPORT", saved.c_str(), 1);
    }
}

}  // namespace
}  // namespace dbaccess
