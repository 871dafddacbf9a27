// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Waiting from a test's own thread for what the recorder and the player report on theirs, with limits that
// only catch a hang.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/engine/player.h"
#include "app/engine/recorder.h"

namespace korvel::test {

// Counts the events the recorder publishes that `counts` picks.
class PublishedEvents {
public:
    explicit PublishedEvents(std::function<bool(const MacroEvent&)> counts) : _counts(std::move(counts)) {}

    EventCallback callback() {
        return [this](const MacroEvent& event) {
            if (_counts(event)) {
                std::lock_guard lock(_mutex);
                ++_count;
                _changed.notify_all();
            }
        };
    }
    // False when the count has not come within a minute.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::minutes(1), [&] { return _count >= count; });
    }

private:
    const std::function<bool(const MacroEvent&)> _counts;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::size_t _count = 0;
};

// The player's one finish notice.
struct FinishNotice {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::pair<bool, std::string>> notice;

    FinishCallback callback() {
        return [this](bool success, const std::string& text) {
            std::lock_guard lock(mutex);
            notice = {success, text};
            changed.notify_all();
        };
    }
    // False when no notice has come within a minute.
    bool wait() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] { return notice.has_value(); });
    }
};

} // namespace korvel::test
