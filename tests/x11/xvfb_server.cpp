// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/x11/xvfb_server.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::test {

namespace {

constexpr int START_TIMEOUT_MS = 15000;

bool wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

XvfbServer::XvfbServer(const std::vector<std::string>& options) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    _pid = ::fork();
    if (_pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (_pid == 0) {
        // A test that dies without its teardown (a sanitizer abort) must not leave its server running.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(pipe_fds[0]);
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
        std::vector<std::string> words = {"Xvfb",     "-displayfd", std::to_string(pipe_fds[1]),
                                          "-noreset", "-nolisten",  "tcp"};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        ::execvp("Xvfb", argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);

    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd poll_fd{pipe_fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
    while (number.empty() || number.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char c;
        if (::read(pipe_fds[0], &c, 1) != 1) {
            break;
        }
        number += c;
    }
    ::close(pipe_fds[0]);
    if (number.empty() || number.back() != '\n') {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
        throw std::runtime_error("Xvfb did not start (is it installed?)");
    }
    number.pop_back();
    _display = ":" + number;
}

void XvfbServer::kill() {
    if (_pid <= 0) {
        return;
    }
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, nullptr, 0);
    _pid = -1;
    const std::string number = _display.substr(1);
    ::unlink(("/tmp/.X" + number + "-lock").c_str());
    ::unlink(("/tmp/.X11-unix/X" + number).c_str());
}

XvfbServer::~XvfbServer() {
    if (_pid <= 0) {
        return;
    }
    ::kill(_pid, SIGTERM);
    if (wait_for_exit(_pid, std::chrono::seconds(3))) {
        _pid = -1;
    } else {
        kill(); // a server stuck writing to a slow client ignores SIGTERM
    }
}

} // namespace korvel::test
