// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

#include "app/engine/shortcuts.h"
#include "app/platform/platform.h"

namespace korvel {

// Binds the shortcuts of a ShortcutSet to their actions through the platform's hotkey listener: record, play
// and pause with exactly their modifiers held, stop and emergency stop whatever else is held too. An unbound
// pause binds nothing. The functions run on the listener's thread; in the application they only emit relay
// signals.
// Created, started, rebound and stopped on the owner's (GUI) thread.
class GlobalHotkeys {
public:
    GlobalHotkeys(platform::Platform& platform, ShortcutSet shortcuts, std::function<void()> toggle_recording,
                  std::function<void()> play, std::function<void()> stop, std::function<void()> emergency_stop,
                  std::function<void()> pause = {});
    // The default shortcuts: F8, F9, F10 and Esc, no pause.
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

    // Binds another set: a listener that runs is replaced by one for the new set, so the old keys fall silent
    // at once. Throws the new listener's error, keeping no listener; the new set stays for the next start().
    void rebind(ShortcutSet shortcuts);
    const ShortcutSet& shortcuts() const { return _shortcuts; }

private:
    platform::Platform& _platform;
    ShortcutSet _shortcuts;
    const std::function<void()> toggle_recording;
    const std::function<void()> play;
    const std::function<void()> stop;
    const std::function<void()> emergency_stop;
    const std::function<void()> pause;
    std::unique_ptr<platform::HotkeyListener> _listener;
};

} // namespace korvel
