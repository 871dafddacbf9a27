// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/exit_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace korvel {

namespace {

constexpr int HANDLED[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int HANDLED_COUNT = sizeof HANDLED / sizeof HANDLED[0];

// A handler reaches only globals; a lock-free atomic and a write() are safe in one.
std::atomic<int> first_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int pipe_fds[2] = {-1, -1};

struct sigaction previous[HANDLED_COUNT];
bool installed[HANDLED_COUNT] = {};
struct sigaction previous_pipe;

void write_byte() {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already wakes the reader: the byte may be dropped.
    [[maybe_unused]] const ssize_t ignored = ::write(pipe_fds[1], &byte, 1);
    errno = saved;
}

extern "C" void on_exit_signal(int signal) {
    int none = 0;
    first_signal.compare_exchange_strong(none, signal);
    write_byte();
}

void set_flags(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

} // namespace

ExitSignals::ExitSignals() {
    if (::pipe(pipe_fds) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot create a pipe for signals");
    }
    set_flags(pipe_fds[0]);
    set_flags(pipe_fds[1]);
    first_signal.store(0);

    struct sigaction action {};
    action.sa_handler = on_exit_signal;
    sigemptyset(&action.sa_mask);
    // Other threads' system calls go on after the handler; the pipe tells the loop.
    action.sa_flags = SA_RESTART;
    sigset_t unblock;
    sigemptyset(&unblock);
    for (int i = 0; i < HANDLED_COUNT; ++i) {
        struct sigaction current {};
        ::sigaction(HANDLED[i], nullptr, &current);
        installed[i] = current.sa_handler != SIG_IGN;
        if (installed[i]) {
            ::sigaction(HANDLED[i], &action, &previous[i]);
            sigaddset(&unblock, HANDLED[i]);
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previous_pipe);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

ExitSignals::~ExitSignals() {
    ::sigaction(SIGPIPE, &previous_pipe, nullptr);
    for (int i = 0; i < HANDLED_COUNT; ++i) {
        if (installed[i]) {
            ::sigaction(HANDLED[i], &previous[i], nullptr);
            installed[i] = false;
        }
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    pipe_fds[0] = pipe_fds[1] = -1;
}

int ExitSignals::wait_fd() const {
    return pipe_fds[0];
}

int ExitSignals::received() const {
    return first_signal.load();
}

void ExitSignals::wake() const {
    write_byte();
}

void ExitSignals::drain() const {
    char buffer[64];
    while (::read(pipe_fds[0], buffer, sizeof buffer) > 0) {
    }
}

std::string signal_name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace korvel
