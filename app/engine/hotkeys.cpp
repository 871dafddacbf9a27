// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/hotkeys.h"

#include <utility>

namespace korvel {

GlobalHotkeys::GlobalHotkeys(platform::Platform& platform, std::function<void()> toggle_recording_action,
                             std::function<void()> play_action, std::function<void()> stop_action,
                             std::function<void()> emergency_stop_action)
    : _platform(platform), toggle_recording(std::move(toggle_recording_action)), play(std::move(play_action)),
      stop(std::move(stop_action)), emergency_stop(std::move(emergency_stop_action)) {}

GlobalHotkeys::~GlobalHotkeys() {
    stop_listener();
}

void GlobalHotkeys::start() {
    if (_listener) {
        return;
    }
    // A playback may hold Shift or Ctrl for seconds: the keys that stop it must work regardless.
    auto listener = _platform.hotkey_listener({
        {platform::HotkeyKey::F8, toggle_recording, false},
        {platform::HotkeyKey::F9, play, false},
        {platform::HotkeyKey::F10, stop, true},
        {platform::HotkeyKey::Esc, emergency_stop, true},
    });
    listener->start();
    _listener = std::move(listener);
}

void GlobalHotkeys::stop_listener() {
    if (_listener) {
        _listener->stop();
        _listener.reset();
    }
}

} // namespace korvel
