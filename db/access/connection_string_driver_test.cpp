// The connection string through the real driver: whatever the login and the
// password hold, the server receives exactly them, or nothing is sent.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "db/access/connection.h"
#include "db/access/connection_string.h"
#include "db/access/failure_numbers.h"
#include "db/access/recordset.h"
#include "tests/support/standin_harness.h"

namespace dbaccess::testing {
namespace {

using modTalmerin::Failure;

struct LoginCase {
    const char* what;
    const char* user;
    const char* password;
    const char* refusedValue;  // nullptr: the login arrives as given
};

// Each case is a login of its own, and "evil}" / "x}" is the login that the
// first case would reach were its password read as two attributes.
const LoginCase kCases[] = {
    {"password closing the braces and adding an attribute", "u1", "x};uid=evil", "password"},
    {"closing brace inside", "u2", "a}b", nullptr},
    {"closing brace alone", "u3", "}", nullptr},
    {"braced word", "u4", "{ab}", "password"},
    {"doubled closing brace", "u5", "a}}b", nullptr},
    {"semicolon inside", "u6", "p;w", nullptr},
    {"semicolon alone", "u7", ";", nullptr},
    {"blanks at either end", "u8", "  pw  ", nullptr},
    {"opening brace first", "u9", "{pw", nullptr},
    {"equals and quotes", "u10", "a=b'\"c", nullptr},
    {"empty password", "u11", "", nullptr},
    {"braces in mid value", "u15", "a{b}c", nullptr},
    {"user name closing the braces", "a;b}", "pw12", "user name"},
    {"user name with brace and blanks", " a}b ", "pw13", nullptr},
    {"user name with semicolon", "a;b", "pw14", nullptr},
};

constexpr int kRandomValues = 150;

// Values of blanks, braces, semicolons, equals signs and letters, the same
// in every run.
std::vector<std::string> RandomValues() {
    std::mt19937 random(20261222);
    const std::string alphabet = "a};{ =";
    std::vector<std::string> values;
    for (int i = 0; i < kRandomValues; ++i) {
        std::string value;
        const int length = 1 + static_cast<int>(random() % 7);
        for (int c = 0; c < length; ++c) value += alphabet[random() % alphabet.size()];
        values.push_back(value);
    }
    return values;
}

std::string RandomUser(int i) { return "random" + std::to_string(i); }

class ConnectionStringDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::StandInOptions options;
        options.logins = {testsupport::Login{"evil}", "x}", true}};
        for (const LoginCase& c : kCases) options.logins.push_back(testsupport::Login{c.user, c.password, true});
        const std::vector<std::string> values = RandomValues();
        for (int i = 0; i < kRandomValues; ++i) {
            options.logins.push_back(testsupport::Login{RandomUser(i), values[i], true});
            options.logins.push_back(testsupport::Login{values[i], RandomUser(i), true});
        }
        server_ = new testsupport::StandIn(options);
        server_->applyToCurrentProcess();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // Opens as the login; the login the server took it for, or the failure.
    struct Outcome {
        bool open = false;
        std::string who;
        Failure failure{0, ""};
    };
    static Outcome Login(const std::string& user, const std::string& password) {
        Outcome outcome;
        Connection connection;
        try {
            connection.Open(modTalmerin::BuildConnectionString("127.0.0.1", "Master", user, password));
            outcome.open = true;
            outcome.who = connection.Execute("SELECT SUSER_SNAME() AS who")->Field("who").value_or("(null)");
            connection.Close();
        } catch (const Failure& f) {
            outcome.failure = f;
        }
        return outcome;
    }

private:
    static inline testsupport::StandIn* server_ = nullptr;
};

TEST_F(ConnectionStringDriverTest, TheServerReceivesExactlyTheLoginOrNothing) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    for (const LoginCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Login(c.user, c.password);
        if (c.refusedValue == nullptr) {
            ASSERT_TRUE(outcome.open) << outcome.failure.Description;
            EXPECT_EQ(outcome.who, c.user);
            continue;
        }
        ASSERT_FALSE(outcome.open) << "logged in as " << outcome.who;
        // Refused here, not by the server (which answers with a login failure).
        EXPECT_EQ(outcome.failure.Number, kInvalidArgument);
        EXPECT_EQ(outcome.failure.Description.rfind(std::string("The ") + c.refusedValue + " cannot", 0), 0u)
            << outcome.failure.Description;
        EXPECT_EQ(outcome.failure.Description.find(c.password), std::string::npos) << outcome.failure.Description;
    }
}

TEST_F(ConnectionStringDriverTest, RandomValuesArriveWholeOrAreRefusedBeforeSending) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    const std::vector<std::string> values = RandomValues();
    int refused = 0;
    for (int i = 0; i < kRandomValues; ++i) {
        const std::string& value = values[i];
        SCOPED_TRACE("value '" + value + "'");
        for (const bool asPassword : {true, false}) {
            const std::string user = asPassword ? RandomUser(i) : value;
            const Outcome outcome = asPassword ? Login(user, value) : Login(value, RandomUser(i));
            if (outcome.open) {
                EXPECT_EQ(outcome.who, user);
                continue;
            }
            ++refused;
            EXPECT_EQ(outcome.failure.Number, kInvalidArgument) << outcome.failure.Description;
            // Only a closing brace makes a value impossible to write.
            EXPECT_NE(value.find('}'), std::string::npos);
        }
    }
    // Both kinds occur among the values.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 2 * kRandomValues);
}

}  // namespace
}  // namespace dbaccess::testing
