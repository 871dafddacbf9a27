// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/hotkeys.h"

#include <utility>
#include <vector>

namespace korvel {

GlobalHotkeys::GlobalHotkeys(platform::Platform& platform, ShortcutSet shortcuts,
                             std::function<void()> toggle_recording_action, std::function<void()> play_action,
                             std::function<void()> stop_action, std::function<void()> emergency_stop_action,
                             std::function<void()> pause_action)
    : _platform(platform), _shortcuts(std::move(shortcuts)), toggle_recording(std::move(toggle_recording_action)),
      play(std::move(play_action)), stop(std::move(stop_action)), emergency_stop(std::move(emergency_stop_action)),
      pause(std::move(pause_action)) {}

GlobalHotkeys::GlobalHotkeys(platform::Platform& platform, std::function<void()> toggle_recording_action,
                             std::function<void()> play_action, std::function<void()> stop_action,
                             std::function<void()> emergency_stop_action)
    : GlobalHotkeys(platform, default_shortcuts(), std::move(toggle_recording_action), std::move(play_action),
                    std::move(stop_action), std::move(emergency_stop_action)) {}

GlobalHotkeys::~GlobalHotkeys() {
    stop_listener();
}

void GlobalHotkeys::start() {
    if (_listener) {
        return;
    }
    std::vector<platform::HotkeyBinding> bindings;
    for (const auto& [action, shortcut] : bound_shortcuts(_shortcuts)) {
        std::function<void()> function;
        switch (action) {
        case ShortcutAction::Record:
            function = toggle_recording;
            break;
        case ShortcutAction::Play:
            function = play;
            break;
        case ShortcutAction::Stop:
            function = stop;
            break;
        case ShortcutAction::EmergencyStop:
            function = emergency_stop;
            break;
        case ShortcutAction::Pause:
            function = pause;
            break;
        }
        // A playback may hold Shift or Ctrl for seconds: the keys that stop it must work regardless.
        bindings.push_back({shortcut, std::move(function), fires_with_any_modifiers(action)});
    }
    auto listener = _platform.hotkey_listener(std::move(bindings));
    listener->start();
    _listener = std::move(listener);
}

void GlobalHotkeys::stop_listener() {
    if (_listener) {
        _listener->stop();
        _listener.reset();
    }
}

void GlobalHotkeys::rebind(ShortcutSet shortcuts) {
    const bool listening = is_listening();
    stop_listener();
    _shortcuts = std::move(shortcuts);
    if (listening) {
        start();
    }
}

} // namespace korvel
