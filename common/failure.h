#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace modTalmerin {

// What a failing step raises: a number (signed 32 bits, as the database
// component and the run-time give them) and a description, possibly empty.
// A procedure with a failure path catches it; all others let it pass.
class Failure : public std::runtime_error {
public:
    Failure(std::int32_t number, std::string description)
        : std::runtime_error(description), Number(number), Description(std::move(description)) {}

    std::int32_t Number;
    std::string Description;
};

}  // namespace modTalmerin
