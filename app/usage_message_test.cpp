/*
 * Checks the usage text against a copy written out by hand, then checks that showing it puts
 * exactly that text in a single warning box. The box test swaps a fake into the current services,
 * so no real box waits for an answer.
 */
#include "app/usage_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/message_boxes_fake.h"
#include "platform/services.h"

namespace modTalmerin {
namespace {

// The text written out as it stands, every tab, blank and line end in place.
const char* const kUsage =
    "Usage: \r\n"
    "\tTalmerin  /C [A/R] /T [Temp_Folder_Path] /I [Input_File NameAndPath] \r\n"
    "\t/O [Output_File NameAndPath] /N [DB_Name] /P [Db_Path] /D [Size_Of_Primary_File] \r\n"
    "\t/L [Size_Of_Log_File] /U [User_Name] /W [Password] \r\n"
    "\r\n"
    "Options: \r\n"
    "\t/C Choice\t\t\tAdd or Remove Installation.\r\n"
    "\t/T Temp folder\t\tThe path of a temp folder.\r\n"
    "\t/I  Input file\t\tThe name and path of input file (script file).\r\n"
    "\t/O Output file\t\tThe name and path of output file (log file)\r\n"
    "\t/N Database name\t\tThe name of the database.\r\n"
    "\t/P Database path\t\tThe path of the database.\r\n"
    "\t/D Size of primary file\tThe size of the primary data file in MB.\r\n"
    "\t/L Size of log file\t\tThe size of the transaction log file in MB.\r\n"
    "\t/U User name\t\tThe user name to login to the SQL Server.\r\n"
    "\t/W Password\t\tThe password to login to the SQL Server.\r\n"
    "\r\n"
    "Example:\r\n"
    "\tTalmerin /C a /T C:\\Temp /I InputFile.sql /O OutputFile.log /N MyDatabase \r\n"
    "\t/P C:\\MyFolder /D 100 /L 30 /U sa /W zq";

TEST(UsageTextTest, IsTheFixedTextByteForByte) {
    const std::string text = UsageText();
    EXPECT_EQ(text, kUsage);
    // Twenty lines with a pair between neighbours and none at the end make 19 pairs.
    std::size_t pairs = 0;
    // The search resumes at at + 2, just past the pair found; resuming at the same position would
    // find it again forever.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++pairs;
    EXPECT_EQ(pairs, 19u);
    // With 19 pairs found, 19 of each character in total means that no CR or LF stands alone.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 19);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);
    EXPECT_EQ(text.substr(text.size() - 5), "/W zq");
}

TEST(ShowUsageTest, ShowsOneWarningBox) {
    platform::ScopedServices services;
    platform::FakeMessageBoxes boxes;
    platform::Current().boxes = &boxes;
    ShowUsage();
    // An ASSERT, since the lines below read element 0 and must not run on an empty list.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, kUsage);
    EXPECT_EQ(boxes.Shown()[0].style, platform::BoxStyle::Warning);
}

}  // namespace
}  // namespace modTalmerin
