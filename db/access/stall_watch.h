#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/connection_sockets.h"

namespace dbaccess {

// Watches a connection's sockets while a statement runs. At its time-out
// the driver sends the server a cancel and waits as long again for the
// cancel's answer, so that a server that has stopped answering holds the
// statement twice the time-out. When no data has come for the time-out and
// a few seconds more, the watch ends the sockets: the driver's wait ends at
// once and the statement fails as timed out.
class StallWatch {
public:
    // The seconds after the time-out that a cancel is given to be answered.
    static constexpr std::chrono::seconds kCancelGrace{5};

    explicit StallWatch(std::vector<platform::ConnectionSocket> sockets);
    ~StallWatch();  // stops watching; the sockets stay open
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // For the time of one statement with a time-out (0: none, nothing is
    // watched).
    class Statement {
    public:
        Statement(StallWatch* watch, int timeoutSeconds);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

    private:
        StallWatch* watch_;
    };

private:
    using Clock = std::chrono::steady_clock;

    void Watch();
    // How long the server has been silent since the statement began.
    Clock::duration Silence(Clock::time_point began) const;

    std::vector<platform::ConnectionSocket> sockets_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool watching_ = false;
    Clock::time_point began_;
    Clock::duration limit_{};
    std::thread thread_;
};

}  // namespace dbaccess
