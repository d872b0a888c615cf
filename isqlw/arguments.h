#pragma once

#include <optional>
#include <string>
#include <vector>

namespace isqlw {

// The query tool's command line: five switches, each followed by its value,
// and the server, which may be left out.
struct Arguments {
    std::string database;     // /d
    std::string login;        // /U
    std::string password;     // /P
    std::string script;       // /i
    std::string output;       // /o
    std::string server = {};  // /S, as sqlcmd's -S names one; empty: the local server
};

// Reads the arguments (without the program name). Each of the five switches
// must come once, in any order, its letter in either case, led by "/" or
// "-", and /S at most once; nothing else may come. /P may be left out when
// the environment holds the password (TALMERIN_PASSWORD, not empty), which
// then keeps it off the process list. nullopt when the command line is not
// that.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& arguments);

// Where the arguments hold a password: every argument that follows a /P
// switch, whether or not the command line is valid otherwise.
std::vector<std::size_t> PasswordPositions(const std::vector<std::string>& arguments);

// What the tool prints when the command line is wrong.
std::string UsageText();

}  // namespace isqlw
