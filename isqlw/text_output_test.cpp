#include "isqlw/text_output.h"

#include <gtest/gtest.h>

namespace isqlw {
namespace {

dbaccess::Message Server(int number, int severity, const std::string& text, int line = 2) {
    dbaccess::Message m;
    m.sqlState = severity > 10 ? "42000" : "01000";
    m.number = number;
    m.severity = severity;
    m.server = "SRV1";
    m.line = line;
    m.text = "[FreeTDS][SQL Server]" + text;
    return m;
}

TEST(TextOutputTest, WritesPromptsErrorsAndInformationAsTheClassicTools) {
    TextOutput out("127.0.0.1");
    out.Prompts(3);
    out.OnMessage(Server(208, 16, "Invalid object name 'x'."));
    out.OnMessage(Server(0, 0, "just printed"));
    dbaccess::Message driver;
    driver.sqlState = "08S01";
    driver.text = "[FreeTDS][SQL Server]Communication link failure";
    out.OnMessage(driver);
    out.Prompts(1);
    EXPECT_EQ(out.Text(),
              "1> 2> 3> Msg 208, Level 16, State 1, Server SRV1, Line 2\r\n"
              "Invalid object name 'x'.\r\n"
              "just printed\r\n"
              "Msg 0, Level 16, State 1, Server 127.0.0.1, Line 0\r\n"
              "Communication link failure\r\n"
              "1> ");
}

TEST(TextOutputTest, WritesResultSetsAsTextWithTheirRowCount) {
    TextOutput out("127.0.0.1");
    out.OnResultSet({{"id", 11}, {"name", 6}, {"x", 1}});
    out.OnRow({std::string("1"), std::string("Zoë"), std::nullopt});
    out.OnRow({std::string("-20"), std::string("a longer one"), std::string("y")});
    out.OnResultSetEnd(2, true);
    out.OnRowsAffected(1);
    out.OnResultSet({{"n", 11}});
    out.OnRow({std::string("5")});
    out.OnResultSetEnd(1, false);  // SET NOCOUNT ON
    EXPECT_EQ(out.Text(),
              " id          name   x\r\n"
              " ----------- ------ ----\r\n"
              " 1           Zoë    NULL\r\n"
              " -20         a longer one y\r\n"
              "\r\n"
              "(2 rows affected)\r\n"
              "(1 row affected)\r\n"
              " n\r\n"
              " -----------\r\n"
              " 5\r\n"
              "\r\n");
}

}  // namespace
}  // namespace isqlw
