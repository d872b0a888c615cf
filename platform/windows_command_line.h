#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Windows programs receive one command-line text and split it themselves.
// These two functions follow the rules of the Microsoft C runtime (the same
// as CommandLineToArgvW for everything QuoteWindowsArgument produces), so that
// a text built here reaches a Windows-style program as exactly the intended
// arguments, and so that a POSIX start can hand over the same arguments.

// Splits an argument text (the part after the program name) into arguments:
// - arguments are separated by runs of blanks and tabs;
// - a double quote starts or ends a quoted stretch, in which blanks and tabs
//   are ordinary; quoted and unquoted stretches may follow each other within
//   one argument, and "" alone is an empty argument;
// - 2n backslashes before a double quote give n backslashes, and the quote
//   starts or ends a quoted stretch; 2n+1 backslashes before a double quote
//   give n backslashes and a literal quote;
// - inside a quoted stretch, "" gives a literal quote and the stretch goes on;
// - backslashes not followed by a double quote are literal.
std::vector<std::string> SplitWindowsCommandLine(const std::string& text);

// One argument and where it stands in the text: [begin, end) covers its
// characters as written, quotes and backslashes included.
struct WindowsArgument {
    std::string value;
    std::size_t begin;
    std::size_t end;
};
std::vector<WindowsArgument> ReadWindowsCommandLine(const std::string& text);

// Where the argument text of a whole command line begins: after the
// program's own name (in double quotes or not) and the blanks and tabs after
// it, as Windows programs read their own command line. A name that begins
// with a double quote ends at the next one, blanks after it or not.
std::size_t ArgumentTextStart(const std::string& commandLine);

// The form of one argument that SplitWindowsCommandLine gives back unchanged.
// A value without blank, tab or double quote goes in as it is, unless
// alwaysQuote; an empty value becomes "" (an argument must not vanish).
// Otherwise it is enclosed in double quotes, each double quote of the value is
// written \", and a run of backslashes right before a double quote of the
// value or at its end is doubled.
std::string QuoteWindowsArgument(const std::string& value, bool alwaysQuote = false);

}  // namespace platform
