#pragma once

// Windows only: the message boxes of another process, read and answered as
// a person at the machine would, through the windows themselves.

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct SystemBox {
    std::string title;
    std::string text;          // as the box holds it, tabs and CR LF included
    std::vector<int> buttons;  // the command of each button it has (IDOK, IDYES, IDNO, ...)
    int defaultButton = 0;
};

// When a message box titled "Talmerin" is up: reads it, presses `button`
// (IDOK, IDYES or IDNO) and waits until the box has gone. Nothing when no
// such box is up.
std::optional<SystemBox> AnswerSystemBox(int button);

}  // namespace testsupport
