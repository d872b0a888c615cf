#include "app/command_line.h"

#include "platform/text_encoding.h"
#include "platform/utf8.h"

namespace modTalmerin {

namespace {

std::string* FieldOf(const std::string& letter, RunSettingsRecord& settings) {
    if (letter.size() != 1) return nullptr;
    switch (letter[0]) {
        case 'C': return &settings.Choice;
        case 'T': return &settings.TempFolder;
        case 'I': return &settings.InputFile;
        case 'O': return &settings.OutputFile;
        case 'N': return &settings.DatabaseName;
        case 'P': return &settings.DatabasePath;
        case 'D': return &settings.PrimaryFileSize;
        case 'L': return &settings.LogFileSize;
        case 'U': return &settings.UserName;
        case 'W': return &settings.Password;
        default: return nullptr;
    }
}

// Only blanks (code 32) go; tabs and other white space stay.
std::string TrimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<std::string> SplitAtSlashes(const std::string& argumentText) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = argumentText.find('/', begin);
        if (slash == std::string::npos) {
            pieces.push_back(argumentText.substr(begin));
            return pieces;
        }
        pieces.push_back(argumentText.substr(begin, slash - begin));
        begin = slash + 1;
    }
}

void ReadSwitches(const std::vector<std::string>& pieces, RunSettingsRecord& settings) {
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        std::size_t rest = 0;
        platform::DecodeCharacter(piece, rest);
        std::string* field = FieldOf(platform::UpperCase(piece.substr(0, rest)), settings);
        if (field == nullptr) continue;
        *field = TrimBlanks(piece.substr(rest));
        if (field == &settings.Choice) *field = platform::LowerCase(*field);
    }
}

std::vector<TextStretch> PasswordStretches(const std::string& argumentText) {
    std::vector<TextStretch> stretches;
    std::size_t pieceStart = 0;
    for (const std::string& piece : SplitAtSlashes(argumentText)) {
        if (!piece.empty() && (piece[0] == 'W' || piece[0] == 'w')) {
            const std::size_t first = piece.find_first_not_of(' ', 1);
            if (first != std::string::npos) {
                stretches.push_back({pieceStart + first, piece.find_last_not_of(' ') + 1 - first});
            }
        }
        pieceStart += piece.size() + 1;  // and its slash
    }
    return stretches;
}

bool CommandLineComplete(const RunSettingsRecord& s) {
    if (s.Choice == "a") {
        return !s.InputFile.empty() && !s.TempFolder.empty() && !s.OutputFile.empty() && !s.DatabaseName.empty() &&
               !s.DatabasePath.empty() && !s.PrimaryFileSize.empty() && !s.LogFileSize.empty() && !s.UserName.empty() &&
               !s.Password.empty();
    }
    if (s.Choice == "r") {
        return !s.OutputFile.empty() && !s.TempFolder.empty() && !s.DatabaseName.empty() && !s.UserName.empty() &&
               !s.Password.empty();
    }
    return false;
}

}  // namespace modTalmerin
