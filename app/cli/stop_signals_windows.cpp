// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/stop_signals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace korvel::cli {

namespace {

// A handler can reach nothing but globals; a lock-free atomic is safe to set from one. Windows runs the
// Ctrl+C handler on a thread of its own, but the waiting side still looks at the flag by itself.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int signal) {
    int none = 0;
    stop_signal.compare_exchange_strong(none, signal);
}

constexpr int HANDLED[] = {SIGINT, SIGTERM, SIGBREAK};
constexpr int HANDLED_COUNT = sizeof HANDLED / sizeof HANDLED[0];

// How often a wait looks at the flag: the player's own wait slice.
constexpr std::chrono::milliseconds SIGNAL_POLL{20};

} // namespace

struct StopSignals::State {
    using Handler = void (*)(int);
    Handler previous[HANDLED_COUNT] = {};
    std::mutex mutex;
    std::condition_variable woken;
    bool wake_pending = false;
    bool signal_seen = false; // a wait has returned for the signal: the next one waits for news
};

StopSignals::StopSignals() : _state(std::make_unique<State>()) {
    stop_signal.store(0);
    for (int i = 0; i < HANDLED_COUNT; ++i) {
        _state->previous[i] = std::signal(HANDLED[i], on_stop_signal);
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < HANDLED_COUNT; ++i) {
        std::signal(HANDLED[i], _state->previous[i] == SIG_ERR ? SIG_DFL : _state->previous[i]);
    }
}

bool StopSignals::requested() const {
    return stop_signal.load() != 0;
}

std::string StopSignals::name() const {
    switch (stop_signal.load()) {
    case SIGINT:
        return "Ctrl+C";
    case SIGBREAK:
        return "Ctrl+Break";
    default:
        return "SIGTERM";
    }
}

bool StopSignals::interrupted() const {
    return stop_signal.load() == SIGINT;
}

void StopSignals::wait() {
    wait_until(std::chrono::steady_clock::time_point::max());
}

void StopSignals::wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(_state->mutex);
    while (!_state->wake_pending && (_state->signal_seen || !requested())) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return;
        }
        _state->woken.wait_until(lock, std::min(deadline, now + SIGNAL_POLL));
    }
    _state->wake_pending = false;
    _state->signal_seen = requested();
}

void StopSignals::wake() {
    std::lock_guard lock(_state->mutex);
    _state->wake_pending = true;
    _state->woken.notify_all();
}

int StopSignals::take_pause_toggles() {
    return 0; // no SIGUSR1 here
}

} // namespace korvel::cli
