#include "standin/options.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace standin {
namespace {

TEST(Options, LoginsFromTheCommandLineAndAFile) {
    char path[] = "/tmp/standin-logins-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << "installer:p:w\r\nreader:x:nocreate\n";
    const Options o = ParseOptions({"--data-root", "/r/", "--login", "sa:secret", "--login-file", path, "--port", "0"});
    EXPECT_EQ(std::remove(path), 0);
    ASSERT_EQ(o.settings.logins.size(), 3u);
    EXPECT_EQ(o.settings.logins[1].name, "installer");
    EXPECT_EQ(o.settings.logins[1].password, "p:w");
    EXPECT_TRUE(o.settings.logins[1].mayCreateDatabases);
    EXPECT_EQ(o.settings.logins[2].password, "x");
    EXPECT_FALSE(o.settings.logins[2].mayCreateDatabases);
    EXPECT_EQ(o.settings.dataRoot, "/r");
    EXPECT_EQ(o.settings.port, 0);
}

TEST(Options, DefaultsAndMistakes) {
    const Options o = ParseOptions({"--data-root", "/r"});
    ASSERT_EQ(o.settings.logins.size(), 1u);
    EXPECT_EQ(o.settings.logins[0].name, "sa");
    EXPECT_EQ(o.settings.port, 1433);
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{},
                                               {"--data-root"},
                                               {"--data-root", "/r", "--port", "70000"},
                                               {"--data-root", "/r", "--login", "nopassword"},
                                               {"--data-root", "/r", "--fault", "explode"},
                                               {"--data-root", "/r", "--bogus", "1"}}) {
        EXPECT_THROW(ParseOptions(bad), std::invalid_argument);
    }
    EXPECT_TRUE(ParseOptions({"--help"}).help);
}

}  // namespace
}  // namespace standin
