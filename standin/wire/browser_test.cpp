#include "standin/wire/browser.h"

#include <gtest/gtest.h>

#include <string>

namespace standin {
namespace {

TEST(Browser, AnswersForItsInstancesOnly) {
    const std::vector<std::string> instances = {"SQLEXPRESS", "Other$1"};
    const std::string text =
        "ServerName;TALMERIN;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0.1000.6;tcp;4100;;";
    EXPECT_EQ(BrowserAnswer(std::string("\x04sqlexpress\0", 12), instances, "TALMERIN", 4100),
              std::string("\x05") + static_cast<char>(text.size()) + '\0' + text);
    EXPECT_NE(BrowserAnswer("\x04Other$1", instances, "TALMERIN", 4100), std::nullopt) << "no NUL at its end";
    for (const std::string& silent : {std::string("\x04NOSUCH\0", 8), std::string("\x03", 1), std::string("\x02", 1),
                                      std::string(), std::string("\x04", 1)}) {
        EXPECT_EQ(BrowserAnswer(silent, instances, "TALMERIN", 4100), std::nullopt);
    }
}

}  // namespace
}  // namespace standin
