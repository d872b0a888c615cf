// Injected faults: rules given on the command line (--fault) or in a control
// file (--faults FILE) that is read again whenever it changes, so that a test
// can switch faults while the server runs.
//
// One rule a line; blank lines and lines starting with # are ignored:
//   refuse-login NAME                 the login NAME is refused (18456)
//   delay SECONDS PATTERN             a statement holding PATTERN waits first
//   stall SECONDS PATTERN             a statement holding PATTERN gets no
//                                     answer, a cancel none either, for
//                                     SECONDS; then the connection is closed
//   disconnect PATTERN                the connection is closed part-way through
//                                     the answer to a statement holding PATTERN
//   disconnect-late PATTERN           the same, once all the answer but its
//                                     end has been sent
//   fail NUMBER SEVERITY "TEXT" PATTERN   a statement holding PATTERN fails
//                                     with that error instead of running
// PATTERN is the rest of the line, matched in the batch text, letter case
// ignored; TEXT is in double quotes, a double quote inside written twice.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "standin/engine/values.h"

namespace standin {

struct FaultRule {
    enum class Kind { RefuseLogin, Delay, Stall, Disconnect, DisconnectLate, Fail } kind;
    std::string pattern;  // login name, or the text to find in a batch
    int seconds = 0;
    Message error;
};

// Parses one rule; returns nothing for a blank or comment line.
// Throws std::invalid_argument for a malformed rule.
std::optional<FaultRule> ParseFaultRule(const std::string& line);

class Faults {
public:
    Faults(std::vector<FaultRule> fixed, std::string controlFile)
        : fixed_(std::move(fixed)), controlFile_(std::move(controlFile)) {}

    bool refusesLogin(const std::string& login);
    // The first rule that matches the batch, if any.
    std::optional<FaultRule> forBatch(const std::string& batch);

private:
    std::vector<FaultRule> current();

    std::mutex mutex_;
    std::vector<FaultRule> fixed_;
    std::string controlFile_;
    std::vector<FaultRule> fromFile_;
    ino_t inode_ = 0;
    long long mtime_ = -1;
    off_t size_ = -1;
};

}  // namespace standin
