#include "db/access/stall_watch.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/connection_sockets.h"

namespace dbaccess {

StallWatch::StallWatch(std::vector<platform::ConnectionSocket> sockets)
    : sockets_(std::move(sockets)), thread_([this] { Watch(); }) {}

StallWatch::~StallWatch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

StallWatch::Statement::Statement(StallWatch* watch, int timeoutSeconds) : watch_(timeoutSeconds > 0 ? watch : nullptr) {
    if (watch_ == nullptr) return;
    {
        const std::lock_guard<std::mutex> lock(watch_->mutex_);
        watch_->watching_ = true;
        watch_->began_ = Clock::now();
        watch_->limit_ = std::chrono::seconds(timeoutSeconds) + kCancelGrace;
    }
    watch_->changed_.notify_all();
}

StallWatch::Statement::~Statement() {
    if (watch_ == nullptr) return;
    {
        const std::lock_guard<std::mutex> lock(watch_->mutex_);
        watch_->watching_ = false;
    }
    watch_->changed_.notify_all();
}

StallWatch::Clock::duration StallWatch::Silence(Clock::time_point began) const {
    Clock::duration silence = Clock::now() - began;
    for (const platform::ConnectionSocket& socket : sockets_) {
        // Data that came before the statement began does not count.
        if (const std::optional<std::chrono::milliseconds> since = platform::SinceDataCame(socket)) {
            silence = std::min<Clock::duration>(silence, *since);
        }
    }
    return silence;
}

void StallWatch::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!watching_) {
            changed_.wait(lock);
            continue;
        }
        const Clock::duration silence = Silence(began_);
        if (silence >= limit_) {
            for (const platform::ConnectionSocket& socket : sockets_) platform::EndSocket(socket);
            watching_ = false;
            continue;
        }
        changed_.wait_for(lock, limit_ - silence);
    }
}

}  // namespace dbaccess
