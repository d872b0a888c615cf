/*
 * Checks what ShellDocument passes to the process starter and what it gives back, without starting
 * a program. A fake starter is put into the current services before the call, because the launcher
 * finds its starter there. The tests set the result or the exception the fake yields, then compare
 * the return value, the caller's show mode or the recorded request.
 */
#include "script/document_launcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/process_starter_fake.h"
#include "platform/services.h"

namespace modShell {
namespace {

struct Launch {
    std::int16_t printFlag;
    std::int16_t showMode;
    const char* verb;
    std::int16_t shown;  // what the shell gets and the caller's variable holds
};

// Names the case in test output, instead of its bytes.
void PrintTo(const Launch& c, std::ostream* os) { *os << "print flag " << c.printFlag << ", show mode " << c.showMode; }

class ShellDocumentTest : public ::testing::TestWithParam<Launch> {
protected:
    void SetUp() override { platform::Current().processes = &starter_; }
    platform::ScopedServices services_;
    platform::FakeProcessStarter starter_;
};

TEST_P(ShellDocumentTest, HandsTheVerbAndShowModeToTheShell) {
    const Launch& launch = GetParam();
    std::int16_t showMode = launch.showMode;
    // The lowest value above 32, where the shell's success codes begin.
    starter_.result = 33;

    EXPECT_EQ(ShellDocument("isqlw", "/d x", launch.printFlag, showMode), 33);

    EXPECT_EQ(showMode, launch.shown);
    // ASSERT rather than EXPECT, as element 0 is read next and must exist.
    ASSERT_EQ(starter_.Requests().size(), 1u);
    const platform::StartRequest& request = starter_.Requests()[0];
    EXPECT_EQ(request.verb, launch.verb);
    EXPECT_EQ(request.file, "isqlw");
    EXPECT_EQ(request.parameters, "/d x");
    EXPECT_EQ(request.showCommand, launch.shown);
}

// Flag 0 gives Open, while 1 and -1 both give Print. Show mode 0 becomes 1; 3, 7 and the negative
// -2 pass through.
INSTANTIATE_TEST_SUITE_P(Rules, ShellDocumentTest,
                         ::testing::Values(Launch{0, 0, "Open", 1}, Launch{0, 3, "Open", 3}, Launch{0, -2, "Open", -2},
                                           Launch{1, 0, "Print", 1}, Launch{-1, 7, "Print", 7}));

TEST(ShellDocumentFailure, AFailedLaunchIsZeroAndTheShowModeStillOne) {
    platform::ScopedServices services;
    platform::FakeProcessStarter starter;
    platform::Current().processes = &starter;
    const std::int16_t printFlag = 0;
    // A failure type of the program, a standard exception and a plain int, which a handler for
    // std::exception would miss.
    for (auto fail : std::vector<std::function<void()>>{[] { throw modTalmerin::Failure(53, "no shell"); },
                                                        [] { throw std::bad_alloc(); }, [] { throw 1; }}) {
        starter.onStart = [&](const platform::StartRequest&) { fail(); };
        std::int16_t showMode = 0;
        EXPECT_EQ(ShellDocument("isqlw", "", printFlag, showMode), 0);
        EXPECT_EQ(showMode, 1);
    }
}

TEST(ShellDocumentFailure, TheShellsOwnCodeComesBackUnchanged) {
    platform::ScopedServices services;
    platform::FakeProcessStarter starter;
    platform::Current().processes = &starter;
    const std::int16_t printFlag = 0;
    // Codes up to 32 are failures to the shell, yet come back as they are. 0 is also the result of
    // a thrown failure, so a caller cannot tell those two apart.
    for (std::int32_t code : {2, 5, 31, 32, 0}) {
        starter.result = code;
        std::int16_t showMode = 1;
        EXPECT_EQ(ShellDocument("isqlw", "", printFlag, showMode), code);
    }
}

}  // namespace
}  // namespace modShell
