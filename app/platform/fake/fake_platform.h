// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A platform without a display, for tests of the recorder, the player, the shortcuts and the window:
// scripted listeners that a test drives from threads of its own, and a synthesizer that records every call.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/platform.h"

namespace korvel::platform::fake {

// The link between one scripted listener and the test. A report is delivered only while the listener runs,
// on the thread that makes it, under a lock that stop() takes too: so stop() returns after the report in
// progress and no report follows it, as with a real listener.
template <class Callbacks>
class Channel {
public:
    explicit Channel(Callbacks callbacks) : _callbacks(std::move(callbacks)) {}

    // Calls deliver(callbacks) if the listener runs; returns whether it did.
    template <class Deliver>
    bool report(Deliver&& deliver) {
        std::lock_guard lock(_mutex);
        if (!_running) {
            return false;
        }
        deliver(_callbacks);
        return true;
    }

    bool running() const {
        std::lock_guard lock(_mutex);
        return _running;
    }
    int starts() const {
        std::lock_guard lock(_mutex);
        return _starts;
    }
    int stops() const {
        std::lock_guard lock(_mutex);
        return _stops;
    }
    // The next start() throws PlatformError with this text and leaves the listener stopped.
    void fail_next_start(std::string message) {
        std::lock_guard lock(_mutex);
        _start_error = std::move(message);
    }

    void start() {
        std::lock_guard lock(_mutex);
        if (_start_error) {
            std::string message = std::move(*_start_error);
            _start_error.reset();
            throw PlatformError(message);
        }
        if (!_running) {
            _running = true;
            ++_starts;
        }
    }
    // A report the listener has taken but not yet delivered when stop() is called: a real listener delivers the
    // input it captured before it was stopped, from inside stop().
    void deliver_at_stop(std::function<void(Callbacks&)> deliver) {
        std::lock_guard lock(_mutex);
        _at_stop.push_back(std::move(deliver));
    }

    void stop() {
        std::lock_guard lock(_mutex);
        if (_running) {
            for (const auto& deliver : _at_stop) {
                deliver(_callbacks);
            }
            _running = false;
            ++_stops;
        }
        _at_stop.clear();
    }

private:
    mutable std::mutex _mutex;
    Callbacks _callbacks;
    bool _running = false;
    int _starts = 0;
    int _stops = 0;
    std::optional<std::string> _start_error;
    std::vector<std::function<void(Callbacks&)>> _at_stop;
};

class PointerChannel : public Channel<PointerCallbacks> {
public:
    using Channel::Channel;
    bool move(double x, double y);
    bool click(double x, double y, const std::string& button, bool pressed);
    bool scroll(double x, double y, double dx, double dy);
    bool fail(const std::string& message);
};

class KeyboardChannel : public Channel<KeyboardCallbacks> {
public:
    using Channel::Channel;
    // A key with a character reports it as its text too; a named key ("Key.shift") has no character. Its text
    // alone is its text.
    bool press(const std::string& text, std::optional<std::string> character = std::nullopt);
    bool release(const std::string& text, std::optional<std::string> character = std::nullopt);
    // A report as given: a key whose text under the modifiers held differs from its text alone.
    bool press_report(const KeyReport& key);
    bool release_report(const KeyReport& key);
    bool fail(const std::string& message);
};

class SynthesizerLog;

// The hotkeys as the real listeners judge them. Keys that the fake synthesizer sends never reach them, as this
// process's own keys never fire a real listener's bindings; press() stands for the user's key or another
// program's.
class HotkeyChannel : public Channel<std::vector<HotkeyBinding>> {
public:
    HotkeyChannel(std::vector<HotkeyBinding> bindings, std::shared_ptr<const SynthesizerLog> log)
        : Channel(std::move(bindings)), _log(std::move(log)) {}
    // Presses the shortcut's key while its modifiers are held, and runs the actions bound to it, as the hotkey
    // listener's thread would. The modifiers held are the shortcut's, those SynthesizerLog::set_user_modifiers()
    // holds and those the fake synthesizer holds (a key_down of "shift", "ctrl", "alt", "win" and the like not
    // yet let up; "altgr" counts as a modifier beyond the four): a binding fires with exactly its modifiers
    // held, or with at least them when with_any_modifiers.
    bool press(const Shortcut& shortcut);
    // The key alone (F8 is "Key.f8"), or with a modifier of the user's held (Shift).
    bool press(HotkeyKey key, bool user_modifier = false);

private:
    std::shared_ptr<const SynthesizerLog> _log;
};

// What the fake synthesizer was asked, shared by every synthesizer the platform makes, and how it behaves.
class SynthesizerLog {
public:
    // Calls in order as text: "move_to 10 20", "mouse_down 10 20 left", "scroll_vertical -1",
    // "key_down shift", "set_failsafe on", "set_pause 0". Refused calls are not listed.
    std::vector<std::string> calls() const;
    void clear();
    // Blocks until at least count calls are listed or the timeout passes; returns whether they were.
    bool wait_for_calls(std::size_t count, double timeout_seconds) const;

    void set_screen(std::int64_t width, std::int64_t height);
    // What monitors() lists; empty (the default) lists one primary monitor of the screen's size at the origin.
    void set_monitors(MonitorLayout monitors);
    MonitorLayout monitors() const;
    // Where the emulated pointer rests; move_to and the button calls move it. With the failsafe on, every
    // request but size() throws FailsafeError while it rests at x <= 0 and y <= 0.
    void set_pointer(std::int64_t x, std::int64_t y);
    // The next input_synthesizer() throws PlatformError with this text.
    void fail_next_attach(std::string message);
    // Runs before each call is listed, on the caller's thread and without the log's lock: a test can throw
    // from it to fail that call, or block in it to hold the caller inside a synthesizer call.
    void set_before_call(std::function<void(const std::string& call)> hook);
    int live_synthesizers() const;
    // What the display's synthesized input still holds from a run that died without letting go, as
    // release_stale_input() names it ("Shift_L", "button 1"); the next call releases and returns it.
    void set_stale_input(std::vector<std::string> names);
    // How often release_stale_input() was called.
    int stale_input_releases() const;
    // Modifier keys the synthesizers hold down: pressed and not yet let up.
    int held_modifiers() const;
    // Modifiers that the user holds at the emulated display, until set otherwise.
    void set_user_modifiers(Modifiers modifiers);
    // What a synthesizer's held_modifiers() tells: the user's and those the synthesizers hold.
    Modifiers modifiers_at_display() const;
    // Whether a synthesizer holds AltGr, which is none of the four modifiers.
    bool altgr_held() const;

private:
    friend class FakeSynthesizer;
    friend class FakePlatform;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<std::string> _calls;
    std::pair<std::int64_t, std::int64_t> _screen{1920, 1080};
    std::int64_t _pointer_x = 100;
    std::int64_t _pointer_y = 100;
    std::optional<std::string> _attach_error;
    std::function<void(const std::string&)> _before_call;
    MonitorLayout _monitors;
    int _live = 0;
    std::vector<std::string> _stale_input;
    int _stale_input_releases = 0;
    // The synthesizer holding each, and the key's name.
    std::vector<std::pair<const void*, std::string>> _held_modifiers;
    Modifiers _user_modifiers;
};

class FakePlatform final : public Platform {
public:
    FakePlatform();

    std::unique_ptr<PointerListener> pointer_listener(PointerCallbacks callbacks) override;
    std::unique_ptr<KeyboardListener> keyboard_listener(KeyboardCallbacks callbacks) override;
    std::unique_ptr<HotkeyListener> hotkey_listener(std::vector<HotkeyBinding> bindings) override;
    std::unique_ptr<InputSynthesizer> input_synthesizer() override;
    std::vector<std::string> release_stale_input() override;
    // What the synthesizers list; asking attaches nothing, so it takes no error set for the next attach.
    MonitorLayout monitors() override { return _log->monitors(); }

    // The channel of the most recently created listener of each kind, or null before the first one.
    std::shared_ptr<PointerChannel> pointer() const;
    std::shared_ptr<KeyboardChannel> keyboard() const;
    std::shared_ptr<HotkeyChannel> hotkeys() const;
    int pointer_listeners_created() const;
    int keyboard_listeners_created() const;

    // The next listener of that kind fails on creation, as when the display is missing.
    void fail_next_pointer_listener(std::string message);
    void fail_next_keyboard_listener(std::string message);
    void fail_next_hotkey_listener(std::string message);

    SynthesizerLog& synthesizer() { return *_log; }

private:
    mutable std::mutex _mutex;
    std::shared_ptr<PointerChannel> _pointer;
    std::shared_ptr<KeyboardChannel> _keyboard;
    std::shared_ptr<HotkeyChannel> _hotkeys;
    int _pointer_count = 0;
    int _keyboard_count = 0;
    std::optional<std::string> _pointer_error;
    std::optional<std::string> _keyboard_error;
    std::optional<std::string> _hotkey_error;
    std::shared_ptr<SynthesizerLog> _log;
};

} // namespace korvel::platform::fake
