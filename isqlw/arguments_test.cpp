#include "isqlw/arguments.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace isqlw {
namespace {

using Args = std::vector<std::string>;

TEST(ParseArgumentsTest, ReadsTheFiveSwitchesInAnyOrderAndCase) {
    const std::vector<Args> forms = {
        {"/d", "My Db", "/U", "sa", "/P", "p w\"d", "/i", "C:\\in put.sql", "/o", "C:\\out.txt"},
        {"/o", "C:\\out.txt", "/i", "C:\\in put.sql", "/p", "p w\"d", "/u", "sa", "/D", "My Db"},
        {"-d", "My Db", "-U", "sa", "-P", "p w\"d", "-I", "C:\\in put.sql", "-O", "C:\\out.txt"},
    };
    for (const Args& form : forms) {
        const std::optional<Arguments> a = ParseArguments(form);
        ASSERT_TRUE(a.has_value()) << form[0];
        EXPECT_EQ(a->database, "My Db");
        EXPECT_EQ(a->login, "sa");
        EXPECT_EQ(a->password, "p w\"d");
        EXPECT_EQ(a->script, "C:\\in put.sql");
        EXPECT_EQ(a->output, "C:\\out.txt");
    }
}

TEST(ParseArgumentsTest, AnEmptyValueIsAValue) {
    const std::optional<Arguments> a = ParseArguments({"/d", "db", "/U", "sa", "/P", "", "/i", "s.sql", "/o", "o.txt"});
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->password, "");
}

TEST(ParseArgumentsTest, RefusesAnythingElse) {
    const std::vector<std::pair<const char*, Args>> wrong = {
        {"nothing", {}},
        {"one missing", {"/d", "db", "/U", "sa", "/P", "x", "/i", "s.sql"}},
        {"value missing", {"/d", "db", "/U", "sa", "/P", "x", "/i", "s.sql", "/o"}},
        {"twice", {"/d", "db", "/d", "db", "/U", "sa", "/P", "x", "/i", "s.sql", "/o", "o"}},
        {"unknown switch", {"/d", "db", "/U", "sa", "/P", "x", "/i", "s.sql", "/o", "o", "/q", "x"}},
        {"stray value", {"/d", "db", "/U", "sa", "/P", "x", "/i", "s.sql", "/o", "o", "more"}},
        {"glued value", {"/ddb", "/U", "sa", "/P", "x", "/i", "s.sql", "/o", "o"}},
    };
    for (const auto& [what, args] : wrong) {
        EXPECT_FALSE(ParseArguments(args).has_value()) << what;
    }
}

// A server of its own, and a password from the environment when /P is not
// given; a /P given wins.
TEST(ParseArgumentsTest, TakesAServerAndThePasswordOfTheEnvironment) {
    const Args five = {"/d", "db", "/U", "sa", "/i", "s.sql", "/o", "o.txt"};
    Args withServer = five;
    withServer.insert(withServer.end(), {"/s", "db1\\SQLEXPRESS", "/P", "given"});
    unsetenv("TALMERIN_PASSWORD");
    EXPECT_FALSE(ParseArguments(five).has_value()) << "no password at all";
    setenv("TALMERIN_PASSWORD", "", 1);
    EXPECT_FALSE(ParseArguments(five).has_value()) << "an empty one is none";
    setenv("TALMERIN_PASSWORD", "from/env", 1);
    const std::optional<Arguments> fromEnvironment = ParseArguments(five);
    const std::optional<Arguments> given = ParseArguments(withServer);
    Args twice = withServer;
    twice.insert(twice.end(), {"/S", "other"});
    const bool twiceRefused = !ParseArguments(twice).has_value();
    unsetenv("TALMERIN_PASSWORD");
    ASSERT_TRUE(fromEnvironment.has_value());
    EXPECT_EQ(fromEnvironment->password, "from/env");
    EXPECT_EQ(fromEnvironment->server, "");
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->password, "given");
    EXPECT_EQ(given->server, "db1\\SQLEXPRESS");
    EXPECT_TRUE(twiceRefused);
}

TEST(PasswordPositionsTest, FindsEveryPasswordValueEvenOnAWrongCommandLine) {
    EXPECT_EQ(PasswordPositions({"/d", "db", "/P", "one", "-p", "two", "/P"}), (std::vector<std::size_t>{3, 5}));
    EXPECT_TRUE(PasswordPositions({"/d", "/P"}).empty());
}

}  // namespace
}  // namespace isqlw
