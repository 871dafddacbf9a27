// SPDX-License-Identifier: GPL-3.0-or-later
// Low-level mouse and keyboard hooks of the test's own process: what every program on the desktop is
// sent, as text lines in arrival order ("move 400,500", "down left 400,500", "wheel -120 400,500",
// "key down 58", "key up 58"; key codes are virtual-key codes in hex). One observer at a time.
#pragma once

#include "app/base/windows_api.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvel::test::windows {

class HookObserver {
public:
    HookObserver();
    ~HookObserver();
    HookObserver(const HookObserver&) = delete;
    HookObserver& operator=(const HookObserver&) = delete;

    std::vector<std::string> lines() const;
    // Waits until a line equal to line has arrived; false when it has not within the limit.
    bool wait_for(const std::string& line, int seconds = 60) const;
    void clear();

    void add(std::string line);

private:
    void run();

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<std::string> _lines;
    bool _ready = false;
    DWORD _thread_id = 0;
    std::thread _thread;
};

} // namespace korvel::test::windows
