// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/document/compact_macro.h"
#include "app/document/macro_schema.h"
#include "app/engine/own_window_area.h"
#include "app/engine/shortcuts.h"
#include "app/platform/platform.h"

namespace korvel {

struct RecorderOptions {
    bool record_keyboard = false;
    bool record_mouse_movement = true;
    // Button presses and releases and wheel steps; off for a keyboard-only take.
    bool record_mouse_clicks = true;
    // A move is recorded only this long after the last recorded move...
    std::int64_t move_throttle_ms = 25;
    // ...and only this far from it on at least one axis.
    std::int64_t min_move_pixels = 2;
    // The global shortcuts in use: their keys are never recorded, so that starting and ending a recording with
    // them leaves no trace (see MacroRecorder).
    ShortcutSet shortcuts = default_shortcuts();
    // When set, the only shortcuts left out, in the place of every one of `shortcuts`: a take that only one
    // key ends (korvel-cli's --until-key) keeps the other shortcuts' keys, since they do nothing there.
    std::optional<std::vector<platform::Shortcut>> only_shortcuts = std::nullopt;
};

// Called with each recorded event, on the reporting listener's thread, with the recorder's lock released.
using EventCallback = std::function<void(const MacroEvent& event)>;
// Called with "Recording" and "Stopped" on the thread that called start() or stop().
using StatusCallback = std::function<void(const std::string& status)>;

// Called at most once per recording, on the failing listener's thread, when a listener lost its source of
// input (the display went away). The events recorded so far stay; the owner decides how to end the recording.
using FailureCallback = std::function<void(const std::string& message)>;

// The monotonic clock the recorder stamps events with; tests hand in one they control.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// "left", "right" or "middle" from the ending of a listener's button text, otherwise "unknown".
std::string mouse_button_name(std::string_view button);
// "back" or "forward" from the ending of a listener's button text (a thumb button, recorded as "unknown" with
// this as its "side_button"), otherwise nothing.
std::optional<std::string> side_button_name(std::string_view button);
// The key's character when it has a non-empty one, otherwise its text form ("Key.shift").
std::string key_string(const platform::KeyReport& key);

// Turns global pointer and (optionally) keyboard input into timed macro events.
//
// The shortcuts' keys stay out of a take, and so do the modifiers that belong to them where they would leave
// a key half pressed: a shortcut's key pressed while at least its modifiers are held is left out with its
// release (F8 with Shift held too, as before shortcuts could be chosen); a release of a modifier or of a
// shortcut's key whose press the take never saw is left out (Ctrl+Alt+R started the recording, and its keys
// come up afterwards); and when the recording stops, presses without a release of the last shortcut's
// modifiers (Ctrl+Alt+R pressed again to end it) and of shortcuts' keys are taken out.
//
// Threads: the owner (the GUI thread) creates it and calls start, stop, elapsed_ms, create_macro; the
// pointer and keyboard listeners call the _on_* operations on their own threads. One lock makes taking a
// timestamp, filtering and appending a single step, so events never go back in time across the two
// listener threads; it is never held while a listener starts or stops, nor while a callback runs.
class MacroRecorder {
public:
    MacroRecorder(platform::Platform& platform, RecorderOptions options = {}, EventCallback event_callback = {},
                  StatusCallback status_callback = {}, MonotonicClock clock = {});
    MacroRecorder(const MacroRecorder&) = delete;
    MacroRecorder& operator=(const MacroRecorder&) = delete;
    // Stops a running recording's listeners before anything else goes away; reports no status.
    ~MacroRecorder();

    // Set before start(): who hears of a listener that stopped reporting for good.
    void set_failure_callback(FailureCallback callback) { _failure_callback = std::move(callback); }
    // Set before start(): pointer input inside this area (Korvel's own windows) is left out; a button
    // pressed there is left out up to its release, and a release there of a press recorded outside stays.
    void set_own_window_area(std::shared_ptr<const OwnWindowArea> area) { _own_window = std::move(area); }

    // Starts the listeners. Throws the listener's error, leaving the recorder idle with nothing running.
    void start();
    // Stops the listeners once they have delivered what they captured, and returns a copy of the events.
    std::vector<MacroEvent> stop();
    // stop() without the copy: END REC of a long recording makes none (see take_macro).
    void end();
    // A copy of the events recorded so far.
    std::vector<MacroEvent> events() const;
    // While recording, the milliseconds since the start; otherwise the last event's timestamp, or 0.
    std::int64_t elapsed_ms() const;
    // The recording as a document. It carries the monitor layout the recording started on, when the platform
    // could tell it, so that playback on another layout can find each position's monitor. Throws
    // MacroValidationError when an event cannot be part of a valid macro.
    MacroDocument create_macro(std::string_view name, std::int64_t screen_width, std::int64_t screen_height) const;
    // The same macro in compact form, taken rather than copied, for a stopped recording however long: the
    // recorder is left with no events. On failure it throws as create_macro does and keeps its events.
    CompactMacro take_macro(std::string_view name, std::int64_t screen_width, std::int64_t screen_height);

    bool is_recording() const;
    std::size_t event_count() const;
    const RecorderOptions& options() const { return _options; }

    // Listener-facing: called by the listeners on their threads.
    void _on_move(double x, double y);
    void _on_click(double x, double y, std::string_view button, bool pressed);
    void _on_scroll(double x, double y, double dx, double dy);
    void _on_key_press(const platform::KeyReport& key);
    void _on_key_release(const platform::KeyReport& key);

private:
    using Clock = std::chrono::steady_clock;

    // Both need the lock held.
    std::int64_t _timestamp_ms() const;
    bool _append_event(MacroEvent event);
    // Puts the document around the events (name, screen, count, monitor layout) and validates the whole.
    // Throws what validation throws; then the events have an empty document around them again.
    void _complete(CompactMacro& events, std::string_view name, std::int64_t screen_width,
                   std::int64_t screen_height) const;
    // Calls the event callback, without the lock.
    void _publish(const MacroEvent& event) const;
    // Stamps the event (its first member is "timestamp_ms") and appends it, then publishes it. keep, when given,
    // decides under the same lock whether the event is recorded at all.
    void _record(MacroEvent event, const std::function<bool()>& keep = {});
    void _status(const std::string& text) const;
    void _on_listener_failure(const std::string& message);
    void _on_key(const platform::KeyReport& key, bool pressed);
    // With the lock held: whether the key (by its text alone) is a shortcut's key.
    bool _is_shortcut_key(std::string_view alone) const;
    // With the lock held: the modifiers that presses in this take hold down.
    platform::Modifiers _modifiers_down() const;
    // With the lock held, once the listeners have stopped: takes out the presses that the stop left without
    // their release.
    void _drop_unreleased_shortcut_keys();
    // Whether a position lies on Korvel's own window.
    bool _on_own_window(std::int64_t x, std::int64_t y) const;
    void _stop_listeners();

    platform::Platform& _platform;
    const RecorderOptions _options;
    // The shortcuts whose keys and thumb buttons stay out of the take.
    const std::vector<platform::Shortcut> _left_out_shortcuts;
    const EventCallback _event_callback;
    const StatusCallback _status_callback;
    const MonotonicClock _clock;
    // Set before start(), then only read by the listener threads.
    FailureCallback _failure_callback;
    std::shared_ptr<const OwnWindowArea> _own_window;

    mutable std::mutex _lock;
    // The take, held compactly from the first event: about one record's size an event however long it runs.
    CompactMacro _events = CompactMacro::events_only();
    bool _is_recording = false;
    // Between stop()'s start and its end, while the listeners deliver what they captured.
    bool _stopping = false;
    bool _failure_reported = false;
    Clock::time_point _start_monotonic{};
    std::int64_t _last_move_ms = -10000;
    std::optional<std::pair<std::int64_t, std::int64_t>> _last_move_xy;
    // Buttons whose press went to Korvel's own window: their release is left out too.
    std::vector<std::string> _presses_left_out;
    struct KeyDown {
        std::string text;  // as recorded
        std::string alone; // what shortcuts call the key
    };
    // Keys whose press was recorded, until their release.
    std::vector<KeyDown> _keys_down;
    // Shortcuts' keys whose press was left out, by their text alone, until their release.
    std::vector<std::string> _keys_left_out;
    // The keys of the modifiers held for the shortcut whose key was left out last, by their recorded text, until
    // a key press is recorded after it. A stop with them still held takes their presses out.
    std::vector<std::string> _last_shortcut_modifiers;

    // Touched only by the owner's thread.
    MonitorLayout _monitors;
    std::unique_ptr<platform::PointerListener> _pointer_listener;
    std::unique_ptr<platform::KeyboardListener> _keyboard_listener;
};

} // namespace korvel
