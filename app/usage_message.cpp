/*
 * Puts the usage text together from literals, tabs and line ends, and shows it through whichever
 * box service is current at the call. The text is built anew each time and nothing is kept between
 * calls.
 */
#include "app/usage_message.h"

#include "platform/services.h"

namespace modTalmerin {

// The unit test holds a second copy and compares byte for byte, so an edit here, even to a blank
// before a line end, must be made there too.
std::string UsageText() {
    const std::string tab = "\t";
    // A std::string, not a literal: the chain opens with "Usage: " + crlf, and two plain literals
    // cannot be added. From there each + has a string on its left.
    const std::string crlf = "\r\n";
    // One line of the message per line of code.
    // clang-format off
    return "Usage: " + crlf +
           tab + "Talmerin  /C [A/R] /T [Temp_Folder_Path] /I [Input_File NameAndPath] " + crlf +
           tab + "/O [Output_File NameAndPath] /N [DB_Name]" + " /P [Db_Path] /D [Size_Of_Primary_File] " + crlf +
           tab + "/L [Size_Of_Log_File] /U [User_Name] /W [Password] " + crlf +
           crlf +
           "Options: " + crlf +
           tab + "/C Choice" + tab + tab + tab + "Add or Remove Installation." + crlf +
           tab + "/T Temp folder" + tab + tab + "The path of a temp folder." + crlf +
           tab + "/I  Input file" + tab + tab + "The name and path of input file (script file)." + crlf +
           tab + "/O Output file" + tab + tab + "The name and path of output file (log file)" + crlf +
           tab + "/N Database name" + tab + tab + "The name of the database." + crlf +
           tab + "/P Database path" + tab + tab + "The path of the database." + crlf +
           tab + "/D Size of primary file" + tab + "The size of the primary data file in MB." + crlf +
           tab + "/L Size of log file" + tab + tab + "The size of the transaction log file in MB." + crlf +
           tab + "/U User name" + tab + tab + "The user name to login to the SQL Server." + crlf +
           tab + "/W Password" + tab + tab + "The password to login to the SQL Server." + crlf +
           crlf +
           "Example:" + crlf +
           tab + "Talmerin /C a /T C:\\Temp /I InputFile.sql /O OutputFile.log" + " /N MyDatabase " + crlf +
           tab + "/P C:\\MyFolder /D 100 /L 30 /U sa /W zq";
    // clang-format on
}

void ShowUsage() { platform::Current().boxes->Show(UsageText(), platform::BoxStyle::Warning); }

}  // namespace modTalmerin
