#ifndef _WIN32
#include "platform/database_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace platform {
namespace {

// The variable as the test found it comes back afterwards.
class DatabaseClientTest : public ::testing::TestWithParam<std::optional<std::string>> {
protected:
    void SetUp() override {
        const char* value = std::getenv("TDSPORT");
        if (value != nullptr) saved_ = value;
        if (GetParam()) {
            setenv("TDSPORT", GetParam()->c_str(), 1);
        } else {
            unsetenv("TDSPORT");
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv("TDSPORT", saved_->c_str(), 1);
        } else {
            unsetenv("TDSPORT");
        }
    }

    std::optional<std::string> saved_;
};

TEST_P(DatabaseClientTest, GivesTheDefaultPortOnlyWhenNoneIsNamed) {
    PrepareDatabaseClient();

    const char* port = std::getenv("TDSPORT");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(std::string(port), GetParam().value_or("1433"));
}

INSTANTIATE_TEST_SUITE_P(Environment, DatabaseClientTest,
                         ::testing::Values(std::nullopt, std::optional<std::string>("2433")),
                         [](const ::testing::TestParamInfo<std::optional<std::string>>& row) {
                             return std::string(row.param ? "PortNamed" : "NoPort");
                         });

}  // namespace
}  // namespace platform
#endif
