// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/stop_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>

#include <poll.h>

#include "app/session/exit_signals.h"

namespace korvel::cli {

namespace {

// A handler reaches only globals: the count of pause requests and the live pipe to wake the waiting thread
// through (ExitSignals::wake() is async-signal-safe).
std::atomic<int> pause_toggles{0};
std::atomic<const ExitSignals*> pause_wake{nullptr};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<const ExitSignals*>::is_always_lock_free);

extern "C" void on_pause_signal(int) {
    // Counted before the byte is written: a wait that drains the byte then finds the count.
    pause_toggles.fetch_add(1);
    if (const ExitSignals* signals = pause_wake.load()) {
        signals->wake();
    }
}

} // namespace

struct StopSignals::State {
    ExitSignals signals;
    struct sigaction previous_pause {};
    bool pause_installed = false;
};

StopSignals::StopSignals() : _state(std::make_unique<State>()) {
    pause_toggles.store(0);
    pause_wake.store(&_state->signals);
    // Left alone when the process was started with it ignored, as the stop signals are.
    struct sigaction current {};
    ::sigaction(SIGUSR1, nullptr, &current);
    if (current.sa_handler != SIG_IGN) {
        struct sigaction action {};
        action.sa_handler = on_pause_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR1, &action, &_state->previous_pause);
        _state->pause_installed = true;
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, SIGUSR1);
        ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    }
}

StopSignals::~StopSignals() {
    if (_state->pause_installed) {
        ::sigaction(SIGUSR1, &_state->previous_pause, nullptr);
    }
    pause_wake.store(nullptr);
}

bool StopSignals::requested() const {
    return _state->signals.received() != 0;
}

std::string StopSignals::name() const {
    return signal_name(_state->signals.received());
}

bool StopSignals::interrupted() const {
    return _state->signals.received() == SIGINT;
}

void StopSignals::wait() {
    wait_until(std::chrono::steady_clock::time_point::max());
}

void StopSignals::wait_until(std::chrono::steady_clock::time_point deadline) {
    pollfd readable{_state->signals.wait_fd(), POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return;
        }
        const int timeout = static_cast<int>(std::min<long long>(left.count(), INT_MAX));
        const int ready = ::poll(&readable, 1, timeout);
        if (ready > 0) {
            _state->signals.drain();
            return;
        }
        if (ready < 0 && errno != EINTR) {
            return;
        }
    }
}

void StopSignals::wake() {
    _state->signals.wake();
}

int StopSignals::take_pause_toggles() {
    return pause_toggles.exchange(0);
}

} // namespace korvel::cli
