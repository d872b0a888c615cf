#pragma once

#include <utility>
#include <vector>

#include "common/failure.h"
#include "db/access/diagnostics.h"

namespace dbaccess {

// A failure of the database layer, carrying the driver's diagnostics for
// callers that show them in full (the query tool). Everyone else catches it
// as the plain modTalmerin::Failure it is.
class DatabaseFailure : public modTalmerin::Failure {
public:
    DatabaseFailure(std::int32_t number, std::string description, std::vector<Message> messages)
        : Failure(number, std::move(description)), Messages(std::move(messages)) {}

    std::vector<Message> Messages;
};

}  // namespace dbaccess
