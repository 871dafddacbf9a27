// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

#include "app/platform/platform.h"

namespace korvel {

// Binds F8 and F9, each pressed alone, and F10 and Esc, with or without modifiers held, through the platform's
// hotkey listener. The four functions run on the listener's thread; in the application they only emit relay
// signals.
// Created, started and stopped on the owner's (GUI) thread.
class GlobalHotkeys {
public:
    GlobalHotkeys(platform::Platform& platform, std::function<void()> toggle_recording, std::function<void()> play,
                  std::function<void()> stop, std::function<void()> emergency_stop);
    GlobalHotkeys(const GlobalHotkeys&) = delete;
    GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;
    // Stops a running listener before the functions go away.
    ~GlobalHotkeys();

    // Starts listening; does nothing when already listening. Throws the listener's error, keeping no listener.
    void start();
    // Stops and forgets the listener; does nothing without one.
    void stop_listener();
    bool is_listening() const { return _listener != nullptr; }

private:
    platform::Platform& _platform;
    const std::function<void()> toggle_recording;
    const std::function<void()> play;
    const std::function<void()> stop;
    const std::function<void()> emergency_stop;
    std::unique_ptr<platform::HotkeyListener> _listener;
};

} // namespace korvel
