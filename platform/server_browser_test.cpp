#include "platform/server_browser.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string Answer(const std::string& text) {
    return std::string("\x05") + static_cast<char>(text.size() & 0xff) + static_cast<char>(text.size() >> 8) + text;
}

TEST(ServerBrowser, TheRequestNamesTheInstance) {
    EXPECT_EQ(BrowserRequest("SQLEXPRESS"), std::string("\x04SQLEXPRESS\0", 12));
}

TEST(ServerBrowser, ThePortIsThatOfTheInstanceAsked) {
    const std::string ours = "ServerName;HOST;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0;tcp;50123;;";
    EXPECT_EQ(PortInBrowserAnswer(Answer(ours), "sqlExpress"), 50123);
    struct Case {
        const char* name;
        std::string answer;
    };
    for (const Case& c : {
             Case{"another instance", Answer("ServerName;HOST;InstanceName;OTHER;tcp;50123;;")},
             Case{"no tcp", Answer("ServerName;HOST;InstanceName;SQLEXPRESS;np;\\\\HOST\\pipe\\sql;;")},
             Case{"port 0", Answer("ServerName;HOST;InstanceName;SQLEXPRESS;tcp;0;;")},
             Case{"port too large", Answer("ServerName;HOST;InstanceName;SQLEXPRESS;tcp;65536;;")},
             Case{"port not a number", Answer("ServerName;HOST;InstanceName;SQLEXPRESS;tcp;14x;;")},
             Case{"cut short", Answer(ours).substr(0, 20)},
             Case{"not an answer", "\x04" + ours},
             Case{"empty", ""},
         }) {
        EXPECT_EQ(PortInBrowserAnswer(c.answer, "SQLEXPRESS"), std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace platform
