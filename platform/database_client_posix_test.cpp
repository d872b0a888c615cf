#ifndef _WIN32
#include "platform/database_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

namespace platform {
namespace {

struct PortCase {
    const char* what;
    std::optional<std::string> given;  // TDSPORT before the call; none: unset
    const char* expected;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.what; }

// The variable as the test found it comes back afterwards.
class DatabaseClientTest : public ::testing::TestWithParam<PortCase> {
protected:
    void SetUp() override {
        const char* value = std::getenv("TDSPORT");
        if (value != nullptr) saved_ = value;
        if (GetParam().given) {
            setenv("TDSPORT", GetParam().given->c_str(), 1);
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
    EXPECT_EQ(std::string(port), GetParam().expected);
}

// An empty value names no port: FreeTDS would otherwise take it as port 0.
INSTANTIATE_TEST_SUITE_P(Environment, DatabaseClientTest,
                         ::testing::Values(PortCase{"NoPort", std::nullopt, "1433"},
                                           PortCase{"EmptyPort", std::string(), "1433"},
                                           PortCase{"PortNamed", std::string("2433"), "2433"}),
                         [](const ::testing::TestParamInfo<PortCase>& row) { return std::string(row.param.what); });

}  // namespace
}  // namespace platform
#endif
