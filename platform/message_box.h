#pragma once

#include <string>

namespace platform {

// The three kinds of box the program shows; every box is titled "Talmerin".
enum class BoxStyle {
    Warning,   // warning icon, one OK button (the usage message)
    Error,     // error icon, one OK button (every failure report)
    Question,  // question icon, Yes and No, Yes the default
};

enum class BoxAnswer { Ok, Yes, No };

inline constexpr const char* kApplicationTitle = "Talmerin";

// A modal box: returns once the person has dismissed or answered it. OK boxes
// answer Ok; a question answers Yes or No.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual BoxAnswer Show(const std::string& text, BoxStyle style) = 0;
};

// This system's boxes (the terminal on POSIX, MessageBoxW on Windows).
MessageBoxes& SystemMessageBoxes();

}  // namespace platform
