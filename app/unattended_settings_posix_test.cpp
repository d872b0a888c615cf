#include "app/unattended_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace modTalmerin {
namespace {

const std::vector<const char*> kVariables = {"TALMERIN_BOXES",  "TALMERIN_DROP_EXISTING", "TALMERIN_EXIT_STATUS",
                                             "TALMERIN_SERVER", "TALMERIN_PASSWORD",      "TALMERIN_WAIT_SECONDS"};

class UnattendedSettingsTest : public testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        for (const char* name : kVariables) unsetenv(name);
    }
    UnattendedSettingsRecord settings;
};

TEST_F(UnattendedSettingsTest, UnsetOrEmptyIsTheCommandLinesRun) {
    settings.logBoxes = true;  // left from an earlier reading
    EXPECT_EQ(ReadUnattendedSettings(settings), std::nullopt);
    for (const char* name : kVariables) setenv(name, "", 1);
    EXPECT_EQ(ReadUnattendedSettings(settings), std::nullopt);
    EXPECT_FALSE(settings.logBoxes);
    EXPECT_FALSE(settings.dropExisting);
    EXPECT_FALSE(settings.exitOutcome);
    EXPECT_EQ(settings.server, "");
    EXPECT_EQ(settings.password, "");
    EXPECT_EQ(settings.wait, std::chrono::seconds(310));
}

TEST_F(UnattendedSettingsTest, EachVariableTakesItsValues) {
    setenv("TALMERIN_BOXES", "log", 1);
    setenv("TALMERIN_DROP_EXISTING", "yes", 1);
    setenv("TALMERIN_EXIT_STATUS", "outcome", 1);
    setenv("TALMERIN_SERVER", "db-1.example.com\\SQLEXPRESS", 1);
    setenv("TALMERIN_PASSWORD", " a/b;c} ", 1);
    setenv("TALMERIN_WAIT_SECONDS", "86400", 1);
    EXPECT_EQ(ReadUnattendedSettings(settings), std::nullopt);
    EXPECT_TRUE(settings.logBoxes);
    EXPECT_TRUE(settings.dropExisting);
    EXPECT_TRUE(settings.exitOutcome);
    EXPECT_EQ(settings.server, "db-1.example.com\\SQLEXPRESS");
    EXPECT_EQ(settings.password, " a/b;c} ");  // as given, blanks too
    EXPECT_EQ(settings.wait, std::chrono::seconds(86400));
    for (const char* drop : {"no", "YES", "1", "yes "}) {
        setenv("TALMERIN_DROP_EXISTING", drop, 1);
        EXPECT_EQ(ReadUnattendedSettings(settings), std::nullopt);
        EXPECT_FALSE(settings.dropExisting) << drop;
    }
    setenv("TALMERIN_WAIT_SECONDS", "0", 1);
    EXPECT_EQ(ReadUnattendedSettings(settings), std::nullopt);
    EXPECT_EQ(settings.wait, std::chrono::seconds(0));
}

// The refusal names the variable; the well-formed ones still hold, so that
// the refusal itself is logged and the exit status tells it.
TEST_F(UnattendedSettingsTest, AMalformedValueIsRefusedByName) {
    setenv("TALMERIN_BOXES", "log", 1);
    setenv("TALMERIN_EXIT_STATUS", "outcome", 1);
    struct Case {
        const char* name;
        const char* value;
    };
    for (const Case& c :
         {Case{"TALMERIN_WAIT_SECONDS", "0310x"}, Case{"TALMERIN_WAIT_SECONDS", "+5"},
          Case{"TALMERIN_WAIT_SECONDS", "1000000"}, Case{"TALMERIN_SERVER", "host,"}, Case{"TALMERIN_SERVER", ",1433"},
          Case{"TALMERIN_SERVER", "host\\"}, Case{"TALMERIN_SERVER", "host\\ABCDEFGHIJKLMNOPQ"},
          Case{"TALMERIN_SERVER", "ho st"}, Case{"TALMERIN_SERVER", "host,14 33"}}) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        setenv(c.name, c.value, 1);
        const std::optional<std::string> refusal = ReadUnattendedSettings(settings);
        unsetenv(c.name);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->rfind(std::string("The environment variable ") + c.name + " ", 0), 0u) << *refusal;
        EXPECT_TRUE(settings.logBoxes);
        EXPECT_TRUE(settings.exitOutcome);
    }
    setenv("TALMERIN_BOXES", "logs", 1);
    EXPECT_EQ(ReadUnattendedSettings(settings),
              "The environment variable TALMERIN_BOXES takes only the word log. Nothing has been done.");
}

}  // namespace
}  // namespace modTalmerin
