#include "app/one_run_at_a_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/message_boxes_fake.h"
#include "platform/services.h"

namespace modTalmerin {
namespace {

struct LockCase {
    const char* name;
    platform::RunLock outcome;
    bool goesOn;
    std::vector<std::string> boxes;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class OneRunAtATimeTest : public ::testing::TestWithParam<LockCase> {
protected:
    platform::ScopedServices services_;
    platform::FakeMessageBoxes boxes_;
};

TEST_P(OneRunAtATimeTest, GoesOnOnlyWithTheLock) {
    platform::Current().boxes = &boxes_;
    const LockCase& c = GetParam();
    EXPECT_EQ(OneRunAtATime([&](std::string& why) {
                  why = "no such lock";
                  return c.outcome;
              }),
              c.goesOn);
    std::vector<std::string> shown;
    for (const platform::ShownBox& box : boxes_.Shown()) {
        EXPECT_EQ(box.style, platform::BoxStyle::Error);
        shown.push_back(box.text);
    }
    EXPECT_EQ(shown, c.boxes);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OneRunAtATimeTest,
                         ::testing::Values(LockCase{"Taken", platform::RunLock::Taken, true, {}},
                                           LockCase{
                                               "Held", platform::RunLock::HeldByAnotherRun, false, {kAnotherRunText}},
                                           LockCase{"Failed",
                                                    platform::RunLock::CannotBeTaken,
                                                    false,
                                                    {std::string(kRunLockFailedText) + "no such lock"}}),
                         [](const ::testing::TestParamInfo<LockCase>& row) { return std::string(row.param.name); });

// A box that cannot be shown still leaves the run undone.
TEST_F(OneRunAtATimeTest, AFailingBoxStillStopsTheRun) {
    platform::Current().boxes = &boxes_;
    boxes_.onShow = [](const platform::ShownBox&) { throw Failure(5, "box failed"); };
    EXPECT_FALSE(OneRunAtATime([](std::string&) { return platform::RunLock::HeldByAnotherRun; }));
}

}  // namespace
}  // namespace modTalmerin
