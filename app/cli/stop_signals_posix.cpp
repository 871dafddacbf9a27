// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/stop_signals.h"

#include <cerrno>

#include <poll.h>

#include "app/session/exit_signals.h"

namespace korvel::cli {

struct StopSignals::State {
    ExitSignals signals;
};

StopSignals::StopSignals() : _state(std::make_unique<State>()) {}

StopSignals::~StopSignals() = default;

bool StopSignals::requested() const {
    return _state->signals.received() != 0;
}

std::string StopSignals::name() const {
    return signal_name(_state->signals.received());
}

void StopSignals::wait() {
    pollfd readable{_state->signals.wait_fd(), POLLIN, 0};
    while (::poll(&readable, 1, -1) < 0 && errno == EINTR) {
    }
    _state->signals.drain();
}

void StopSignals::wake() {
    _state->signals.wake();
}

} // namespace korvel::cli
