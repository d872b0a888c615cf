/*
 * Splits a Windows command line into arguments, and quotes single values so that splitting gives
 * them back. ReadWindowsCommandLine does the scanning and notes where each argument stands;
 * SplitWindowsCommandLine keeps only the values. ArgumentTextStart skips the program name, where a
 * backslash has no special meaning. QuoteWindowsArgument is the inverse of the scan and doubles
 * just those backslashes that it would halve.
 */
#include "platform/windows_command_line.h"

#include <cstddef>

namespace platform {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<WindowsArgument> ReadWindowsCommandLine(const std::string& text) {
    std::vector<WindowsArgument> arguments;
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        while (i < n && IsSeparator(text[i])) ++i;
        if (i == n) break;

        const std::size_t begin = i;
        std::string argument;
        bool quoted = false;
        while (i < n) {
            // Backslashes are counted first, because their meaning depends on what follows the
            // run. With three before a quote, 3 / 2 gives one backslash, and the odd one left over
            // makes the quote literal.
            std::size_t backslashes = 0;
            while (i < n && text[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && text[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < n && text[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            argument.append(backslashes, '\\');
            // The run is already appended here, so backslashes at the end of the text are kept. i
            // stays on the separator, which leaves it outside [begin, end).
            if (i == n || (!quoted && IsSeparator(text[i]))) break;
            argument += text[i];
            ++i;
        }
        arguments.push_back(WindowsArgument{std::move(argument), begin, i});
    }
    return arguments;
}

std::vector<std::string> SplitWindowsCommandLine(const std::string& text) {
    std::vector<std::string> values;
    for (WindowsArgument& argument : ReadWindowsCommandLine(text)) values.push_back(std::move(argument.value));
    return values;
}

// A name in double quotes ends at the closing one, as the system reads it,
// so that a switch may follow at once. Otherwise it ends at the first blank
// or tab, except inside double quotes, which have no other meaning there.
std::size_t ArgumentTextStart(const std::string& commandLine) {
    const std::size_t n = commandLine.size();
    std::size_t i = 0;
    if (n > 0 && commandLine[0] == '"') {
        const std::size_t closing = commandLine.find('"', 1);
        i = closing == std::string::npos ? n : closing + 1;
    } else {
        bool quoted = false;
        for (; i < n && (quoted || !IsSeparator(commandLine[i])); ++i) {
            if (commandLine[i] == '"') quoted = !quoted;
        }
    }
    while (i < n && IsSeparator(commandLine[i])) ++i;
    return i;
}

std::string QuoteWindowsArgument(const std::string& value, bool alwaysQuote) {
    if (!alwaysQuote && !value.empty() && value.find_first_of(" \t\"") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : value) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // For one backslash before a quote this writes 2 * 1 + 1 = 3, which the reader turns
            // back into one backslash and a literal quote.
            quoted.append(2 * backslashes + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // The closing quote comes next, so a run at the end is doubled; a single backslash there would
    // make that quote literal.
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

}  // namespace platform
