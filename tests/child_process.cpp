// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/child_process.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

#include "tests/test_support.h"

extern char** environ;

namespace korvel::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                           const std::vector<int>& blocked)
    : _out(folder / "out.txt"), _err(folder / "err.txt") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, _out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, _err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    for (const int signal : blocked) {
        sigaddset(&mask, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int error = posix_spawn(&_pid, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + argv.at(0));
    }
}

ChildProcess::~ChildProcess() {
    if (!_exit_code) {
        ::kill(_pid, SIGKILL);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
}

void ChildProcess::send_signal(int signal) {
    if (!_exit_code) {
        ::kill(_pid, signal);
    }
}

bool ChildProcess::poll_exit() {
    if (_exit_code) {
        return true;
    }
    int status = 0;
    if (::waitpid(_pid, &status, WNOHANG) != _pid) {
        return false;
    }
    _exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::optional<int> ChildProcess::wait(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!poll_exit() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return _exit_code;
}

bool ChildProcess::wait_for_output(std::string_view text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Looked at once more after the end, for output written just before it.
        const bool ended = poll_exit();
        if (out().find(text) != std::string::npos || err().find(text) != std::string::npos) {
            return true;
        }
        if (ended) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string ChildProcess::out() const {
    return read_bytes(_out);
}

std::string ChildProcess::err() const {
    return read_bytes(_err);
}

Finished run_to_end(const std::vector<std::string>& argv) {
    const TempDir folder;
    ChildProcess child(argv, folder.path());
    const std::optional<int> code = child.wait();
    if (!code) {
        throw std::runtime_error(argv.at(0) + " did not end");
    }
    return {*code, child.out(), child.err()};
}

} // namespace korvel::test
