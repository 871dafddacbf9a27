#include "app/cli/stop_signals.h"

#include <atomic>
#include <csignal>

namespace korvel::cli {

namespace {

// A signal handler can reach nothing but globals; a lock-free atomic is safe to set from one.
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

using Handler = void (*)(int);
Handler previous_interrupt = SIG_DFL;
Handler previous_terminate = SIG_DFL;

extern "C" void on_stop_signal(int /*signal*/) {
    stop_requested.store(true);
}

} // namespace

StopSignals::StopSignals() {
    stop_requested.store(false);
    previous_interrupt = std::signal(SIGINT, on_stop_signal);
    previous_terminate = std::signal(SIGTERM, on_stop_signal);
}

StopSignals::~StopSignals() {
    std::signal(SIGINT, previous_interrupt == SIG_ERR ? SIG_DFL : previous_interrupt);
    std::signal(SIGTERM, previous_terminate == SIG_ERR ? SIG_DFL : previous_terminate);
}

bool StopSignals::requested() const {
    return stop_requested.load();
}

} // namespace korvel::cli
