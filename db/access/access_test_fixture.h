#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/access/connection.h"
#include "db/access/connection_string.h"
#include "tests/support/standin_harness.h"

namespace dbaccess::testing {

// A stand-in server for the tests of one program run, its client settings
// applied to this process before any ODBC handle exists.
class AccessTest : public ::testing::Test {
protected:
    static constexpr const char* kUser = "talmerin";
    // Needs braces; a closing brace is left out: FreeTDS 1.3 does not undo its
    // doubling (the text form is checked on its own).
    static constexpr const char* kPassword = "Pw;x{y7";

    static void SetUpTestSuite() {
        testsupport::StandInOptions options;
        options.logins = {testsupport::Login{kUser, kPassword, true}};
        server_ = new testsupport::StandIn(options);
        server_->applyToCurrentProcess();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static testsupport::StandIn& Server() { return *server_; }

    static std::string ConnectionString(const std::string& user = kUser, const std::string& password = kPassword,
                                        const std::string& database = "Master") {
        return modTalmerin::BuildConnectionString("127.0.0.1", database, user, password);
    }

    // An open connection to the stand-in's master database.
    static std::unique_ptr<Connection> Open() {
        auto connection = std::make_unique<Connection>();
        connection->Open(ConnectionString());
        return connection;
    }

private:
    static inline testsupport::StandIn* server_ = nullptr;
};

}  // namespace dbaccess::testing
