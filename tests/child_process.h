// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs a program as a child process, as a user's shell or script would, with its standard output and
// error kept in files of a folder of the test's own.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace korvel::test {

class ChildProcess {
public:
    // Starts argv[0] with the given arguments and the test's environment; throws std::runtime_error when
    // it cannot be started. Output goes to out.txt and err.txt in folder. The signals in blocked start
    // blocked in the child, as a parent's signal mask can leave them: one sent at once stays pending
    // until the program unblocks it.
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                 const std::vector<int>& blocked = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills a child that is still running, so a failed test never leaves one behind.
    ~ChildProcess();

    void send_signal(int signal);
    pid_t pid() const { return _pid; }
    // Waits for the child to end, at most the limit. Returns its exit code, or 128 + the signal that
    // killed it, as a shell reports it; nothing when the limit passed first (the child keeps running).
    std::optional<int> wait(std::chrono::seconds limit = std::chrono::seconds(60));
    // Waits until text appears in the child's standard output or error, or the child ends, or the limit
    // passes; returns whether it appeared.
    bool wait_for_output(std::string_view text, std::chrono::seconds limit = std::chrono::seconds(30));

    std::string out() const;
    std::string err() const;

private:
    bool poll_exit();

    pid_t _pid = -1;
    std::optional<int> _exit_code;
    std::filesystem::path _out;
    std::filesystem::path _err;
};

// Runs a program to its end and returns its exit code and output.
struct Finished {
    int exit_code;
    std::string out;
    std::string err;
};
Finished run_to_end(const std::vector<std::string>& argv);

} // namespace korvel::test
