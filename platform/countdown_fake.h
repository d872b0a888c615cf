#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/services.h"

namespace platform {

// Fails the Nth operation of a run, in the way a test file system that
// fails its Nth call proves every failure path: operations are counted as
// they come, and the Nth (and, from then on, every later one) throws the
// chosen failure instead of being done.
class Countdown {
public:
    enum class Mode { Once, FromThenOn };

    struct Operation {
        std::string name;     // "append", "box", "execute", ...
        std::string subject;  // its path, text or statement
        bool failed;
    };

    // Counting starts afresh; n counts from 1. Only operations named in
    // `only` count, when it is given; the others are recorded and done.
    void Arm(std::size_t n, Mode mode, modTalmerin::Failure failure, std::set<std::string> only = {});
    // Counts without failing, to learn a run's operations.
    void Watch();

    // Counts one operation; throws when it is to fail.
    void Count(std::string name, std::string subject);

    const std::vector<Operation>& Operations() const { return operations_; }
    // Whether the run came as far as the Nth operation.
    bool Reached() const { return counted_ >= n_; }

private:
    std::size_t n_ = 0;  // 0: nothing fails
    Mode mode_ = Mode::Once;
    std::optional<modTalmerin::Failure> failure_;
    std::set<std::string> only_;
    std::size_t counted_ = 0;
    std::vector<Operation> operations_;
};

// Puts counting doubles around the current services for as long as it lives:
// file create/replace, append, length, delete, read, rename and the existence
// test, and a reader's open, read and close; process start; box; sleep, a
// wait for the started program's end included (the clock's reading is no
// operation).
class CountedServices {
public:
    explicit CountedServices(Countdown& countdown);
    ~CountedServices();
    CountedServices(const CountedServices&) = delete;
    CountedServices& operator=(const CountedServices&) = delete;

private:
    struct Doubles;
    Services saved_;
    std::unique_ptr<Doubles> doubles_;
};

}  // namespace platform
