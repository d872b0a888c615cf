// Any argument text: the reading never fails, and what it stores keeps the
// rules of the command line.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/command_line.h"
#include "platform/text_encoding.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void CheckValue(const std::string& value) {
    Check(value.find('/') == std::string::npos);
    Check(value.empty() || (value.front() != ' ' && value.back() != ' '));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> pieces = modTalmerin::SplitAtSlashes(text);
    std::size_t slashes = 0;
    for (char c : text) slashes += c == '/';
    Check(pieces.size() == slashes + 1);

    modTalmerin::RunSettingsRecord settings;
    modTalmerin::ReadSwitches(pieces, settings);
    // A value is a stretch of the text as typed; the choice is lower-cased,
    // which keeps its characters but not always its bytes.
    for (const std::string* value : {&settings.TempFolder, &settings.InputFile, &settings.OutputFile,
                                     &settings.DatabaseName, &settings.DatabasePath, &settings.PrimaryFileSize,
                                     &settings.LogFileSize, &settings.UserName, &settings.Password}) {
        CheckValue(*value);
        Check(text.find(*value) != std::string::npos);
    }
    CheckValue(settings.Choice);
    // The last password stretch is the password stored.
    const std::vector<modTalmerin::TextStretch> passwords = modTalmerin::PasswordStretches(text);
    for (const modTalmerin::TextStretch& p : passwords) Check(p.length > 0 && p.start + p.length <= text.size());
    if (!settings.Password.empty()) {
        Check(!passwords.empty() && text.substr(passwords.back().start, passwords.back().length) == settings.Password);
    }
    Check(platform::CharacterCount(settings.Choice) <= platform::CharacterCount(text));
    if (modTalmerin::CommandLineComplete(settings)) {
        Check(settings.Choice == "a" || settings.Choice == "r");
        Check(!settings.UserName.empty() && !settings.Password.empty() && !settings.OutputFile.empty());
    }
    return 0;
}
