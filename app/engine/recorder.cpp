// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/recorder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "app/document/monitor_layout.h"
#include "app/platform/named_keys.h"
#include "app/platform/shortcut.h"

namespace korvel {

namespace {

bool ends_with(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Positions become whole pixels, truncated toward zero; nothing is clamped or offset.
std::int64_t to_pixel(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -limit, limit));
}

std::int64_t distance(std::int64_t a, std::int64_t b) {
    return a > b ? a - b : b - a;
}

// The platform's button names are the file's: the main three as "button", the thumb buttons as "side_button".
constexpr bool buttons_fit_the_file() {
    for (const platform::MouseButtonRow& row : platform::MOUSE_BUTTON_ROWS) {
        const std::span<const std::string_view> allowed = row.side ? std::span<const std::string_view>(SIDE_BUTTONS)
                                                                   : std::span<const std::string_view>(MOUSE_BUTTONS);
        if (std::find(allowed.begin(), allowed.end(), row.name) == allowed.end()) {
            return false;
        }
    }
    return true;
}
static_assert(buttons_fit_the_file());

std::vector<platform::Shortcut> left_out_shortcuts(const RecorderOptions& options) {
    if (options.only_shortcuts) {
        return *options.only_shortcuts;
    }
    std::vector<platform::Shortcut> shortcuts;
    for (const auto& [action, shortcut] : bound_shortcuts(options.shortcuts)) {
        shortcuts.push_back(shortcut);
    }
    return shortcuts;
}

} // namespace

std::string mouse_button_name(std::string_view button) {
    for (const platform::MouseButtonRow& row : platform::MOUSE_BUTTON_ROWS) {
        if (!row.side && ends_with(button, "." + std::string(row.name))) {
            return std::string(row.name);
        }
    }
    return "unknown";
}

std::optional<std::string> side_button_name(std::string_view button) {
    for (const platform::MouseButtonRow& row : platform::MOUSE_BUTTON_ROWS) {
        if (row.side && ends_with(button, "." + std::string(row.name))) {
            return std::string(row.name);
        }
    }
    return std::nullopt;
}

std::string key_string(const platform::KeyReport& key) {
    if (key.character && !key.character->empty()) {
        return *key.character;
    }
    return key.text;
}

MacroRecorder::MacroRecorder(platform::Platform& platform, RecorderOptions options, EventCallback event_callback,
                             StatusCallback status_callback, MonotonicClock clock)
    : _platform(platform), _options(options), _left_out_shortcuts(left_out_shortcuts(_options)),
      _event_callback(std::move(event_callback)), _status_callback(std::move(status_callback)),
      _clock(clock ? std::move(clock) : MonotonicClock(Clock::now)) {}

MacroRecorder::~MacroRecorder() {
    {
        std::lock_guard lock(_lock);
        _is_recording = false;
    }
    _stop_listeners();
}

void MacroRecorder::start() {
    {
        std::lock_guard lock(_lock);
        if (_is_recording) {
            return;
        }
        _events = CompactMacro::events_only();
        _failure_reported = false;
        _last_move_ms = -10000;
        _last_move_xy.reset();
        _presses_left_out.clear();
        _keys_down.clear();
        _keys_left_out.clear();
        _last_shortcut_modifiers.clear();
        _start_monotonic = _clock();
        // Set before the listeners start, so that their first reports are recorded.
        _is_recording = true;
    }
    try {
        _monitors = _platform.monitors();
    } catch (const platform::PlatformError&) {
        _monitors.clear(); // the listeners will say what is wrong with the display
    }
    try {
        _pointer_listener = _platform.pointer_listener({
            .on_move = [this](double x, double y) { _on_move(x, y); },
            .on_click = [this](double x, double y, std::string_view button,
                               bool pressed) { _on_click(x, y, button, pressed); },
            .on_scroll = [this](double x, double y, double dx, double dy) { _on_scroll(x, y, dx, dy); },
            .on_failure = [this](const std::string& message) { _on_listener_failure(message); },
        });
        _pointer_listener->start();
        if (_options.record_keyboard) {
            _keyboard_listener = _platform.keyboard_listener({
                .on_press = [this](const platform::KeyReport& key) { _on_key_press(key); },
                .on_release = [this](const platform::KeyReport& key) { _on_key_release(key); },
                .on_failure = [this](const std::string& message) { _on_listener_failure(message); },
            });
            _keyboard_listener->start();
        }
    } catch (...) {
        {
            std::lock_guard lock(_lock);
            _is_recording = false;
        }
        _stop_listeners();
        throw;
    }
    _status("Recording");
}

std::vector<MacroEvent> MacroRecorder::stop() {
    end();
    return events();
}

void MacroRecorder::end() {
    {
        std::lock_guard lock(_lock);
        if (!_is_recording) {
            return;
        }
        _stopping = true;
    }
    // The listeners first deliver what they captured before this call: input made just before the stop key is
    // kept even while its report is still on its way. Once they are stopped nothing more arrives.
    _stop_listeners();
    {
        std::lock_guard lock(_lock);
        _is_recording = false;
        _stopping = false;
        _drop_unreleased_shortcut_keys();
    }
    _status("Stopped");
}

std::vector<MacroEvent> MacroRecorder::events() const {
    std::lock_guard lock(_lock);
    std::vector<MacroEvent> events;
    events.reserve(_events.size());
    for (std::size_t i = 0; i < _events.size(); ++i) {
        events.push_back(_events.event(i));
    }
    return events;
}

void MacroRecorder::_stop_listeners() {
    if (_pointer_listener) {
        _pointer_listener->stop();
        _pointer_listener.reset();
    }
    if (_keyboard_listener) {
        _keyboard_listener->stop();
        _keyboard_listener.reset();
    }
}

std::int64_t MacroRecorder::elapsed_ms() const {
    std::lock_guard lock(_lock);
    if (_is_recording) {
        return _timestamp_ms();
    }
    if (_events.size() == 0) {
        return 0;
    }
    return static_cast<std::int64_t>(_events.record(_events.size() - 1).timestamp_ms);
}

MacroDocument MacroRecorder::create_macro(std::string_view name, std::int64_t screen_width,
                                          std::int64_t screen_height) const {
    CompactMacro snapshot;
    {
        std::lock_guard lock(_lock);
        snapshot = _events;
    }
    _complete(snapshot, name, screen_width, screen_height);
    return snapshot.to_document();
}

CompactMacro MacroRecorder::take_macro(std::string_view name, std::int64_t screen_width, std::int64_t screen_height) {
    CompactMacro taken = CompactMacro::events_only();
    {
        std::lock_guard lock(_lock);
        std::swap(taken, _events);
    }
    try {
        _complete(taken, name, screen_width, screen_height);
    } catch (...) {
        std::lock_guard lock(_lock);
        std::swap(taken, _events);
        throw;
    }
    return taken;
}

void MacroRecorder::_complete(CompactMacro& events, std::string_view name, std::int64_t screen_width,
                              std::int64_t screen_height) const {
    MacroDocument skeleton = korvel::create_macro(name, screen_width, screen_height, {});
    skeleton["metadata"]["event_count"] = events.size();
    if (!_monitors.empty()) {
        set_monitor_layout(skeleton, _monitors);
        try {
            validate_monitor_layout(skeleton["metadata"]);
        } catch (const MacroValidationError&) {
            // A layout the system reported but a file could not hold (a monitor of no size): the recording
            // stays valid without it and plays by the screen size alone.
            skeleton["metadata"].erase(std::string(MONITORS_MEMBER));
        }
    }
    events.replace_skeleton(std::move(skeleton));
    try {
        validate_compact_macro(events);
    } catch (...) {
        events.replace_skeleton(CompactMacro::events_only().skeleton());
        throw;
    }
}

bool MacroRecorder::is_recording() const {
    std::lock_guard lock(_lock);
    return _is_recording;
}

std::size_t MacroRecorder::event_count() const {
    std::lock_guard lock(_lock);
    return _events.size();
}

std::int64_t MacroRecorder::_timestamp_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(_clock() - _start_monotonic).count();
}

bool MacroRecorder::_append_event(MacroEvent event) {
    if (!_is_recording) {
        return false;
    }
    _events.append(std::move(event));
    return true;
}

void MacroRecorder::_publish(const MacroEvent& event) const {
    if (_event_callback) {
        _event_callback(event);
    }
}

void MacroRecorder::_on_listener_failure(const std::string& message) {
    {
        std::lock_guard lock(_lock);
        // Both listeners lose the same display: the owner hears of it once. A recording being stopped ends
        // as asked, whatever fails on the way.
        if (!_is_recording || _stopping || _failure_reported) {
            return;
        }
        _failure_reported = true;
    }
    if (_failure_callback) {
        _failure_callback(message);
    }
}

void MacroRecorder::_status(const std::string& text) const {
    if (_status_callback) {
        _status_callback(text);
    }
}

bool MacroRecorder::_on_own_window(std::int64_t x, std::int64_t y) const {
    return _own_window && _own_window->contains(x, y);
}

void MacroRecorder::_on_move(double x, double y) {
    if (!_options.record_mouse_movement) {
        return;
    }
    const std::int64_t px = to_pixel(x);
    const std::int64_t py = to_pixel(y);
    if (_on_own_window(px, py)) {
        return;
    }
    MacroEvent event;
    {
        std::lock_guard lock(_lock);
        if (!_is_recording) {
            return;
        }
        const std::int64_t t = _timestamp_ms();
        if (t - _last_move_ms < _options.move_throttle_ms) {
            return;
        }
        if (_last_move_xy && distance(px, _last_move_xy->first) < _options.min_move_pixels &&
            distance(py, _last_move_xy->second) < _options.min_move_pixels) {
            return;
        }
        _last_move_ms = t;
        _last_move_xy = std::pair{px, py};
        event = MacroEvent{{"timestamp_ms", t}, {"type", "mouse_move"}, {"x", px}, {"y", py}};
        if (_event_callback) {
            _append_event(event);
        } else {
            _append_event(std::move(event));
        }
    }
    _publish(event);
}

void MacroRecorder::_on_click(double x, double y, std::string_view button, bool pressed) {
    if (!_options.record_mouse_clicks) {
        return;
    }
    // A thumb button bound to an action is never part of a take, with or without modifiers: without the
    // keyboard recorded there is no knowing which modifiers were held.
    if (const auto side = side_button_name(button); side && _is_shortcut_key("Button." + *side)) {
        return;
    }
    const std::int64_t px = to_pixel(x);
    const std::int64_t py = to_pixel(y);
    {
        // A click on Korvel's own window is left out whole: its release goes with its press, wherever the
        // pointer is by then, and a release there of a press made outside stays with its press.
        std::lock_guard lock(_lock);
        const auto left_out = std::find(_presses_left_out.begin(), _presses_left_out.end(), button);
        if (pressed && _on_own_window(px, py)) {
            if (left_out == _presses_left_out.end()) {
                _presses_left_out.emplace_back(button);
            }
            return;
        }
        if (!pressed && left_out != _presses_left_out.end()) {
            _presses_left_out.erase(left_out);
            return;
        }
    }
    MacroEvent event{
        {"timestamp_ms", 0}, {"type", "mouse_click"}, {"x", px}, {"y", py}, {"button", mouse_button_name(button)},
        {"pressed", pressed}};
    // An extra member, so that readers that know only the four buttons still accept the file.
    if (const auto side = side_button_name(button)) {
        event["side_button"] = *side;
    }
    _record(std::move(event));
}

void MacroRecorder::_on_scroll(double x, double y, double dx, double dy) {
    const std::int64_t px = to_pixel(x);
    const std::int64_t py = to_pixel(y);
    if (!_options.record_mouse_clicks || _on_own_window(px, py)) {
        return;
    }
    _record(MacroEvent{{"timestamp_ms", 0}, {"type", "mouse_scroll"}, {"x", px}, {"y", py}, {"dx", dx}, {"dy", dy}});
}

void MacroRecorder::_record(MacroEvent event, const std::function<bool()>& keep) {
    // Built and copied outside the lock, so that the other listener waits only for the stamp and the append.
    MacroEvent published = _event_callback ? event : MacroEvent();
    std::int64_t t;
    {
        std::lock_guard lock(_lock);
        if (!_is_recording || (keep && !keep())) {
            return;
        }
        t = _timestamp_ms();
        event.front() = t;
        _events.append(std::move(event));
    }
    if (_event_callback) {
        published.front() = t;
        _event_callback(published);
    }
}

void MacroRecorder::_on_key_press(const platform::KeyReport& key) {
    _on_key(key, true);
}

void MacroRecorder::_on_key_release(const platform::KeyReport& key) {
    _on_key(key, false);
}

bool MacroRecorder::_is_shortcut_key(std::string_view alone) const {
    return std::any_of(_left_out_shortcuts.begin(), _left_out_shortcuts.end(),
                       [&](const platform::Shortcut& shortcut) { return shortcut.key == alone; });
}

platform::Modifiers MacroRecorder::_modifiers_down() const {
    platform::Modifiers held;
    for (const KeyDown& key : _keys_down) {
        if (const auto modifier = platform::modifier_of_key(key.text)) {
            held.add(*modifier);
        }
    }
    return held;
}

void MacroRecorder::_on_key(const platform::KeyReport& key, bool pressed) {
    const std::string text = key_string(key);
    const std::string alone = key.alone.empty() ? text : key.alone;
    const auto keep = [&]() {
        const auto left_out = std::find(_keys_left_out.begin(), _keys_left_out.end(), alone);
        const auto down =
            std::find_if(_keys_down.begin(), _keys_down.end(), [&](const KeyDown& held) { return held.text == text; });
        if (!pressed) {
            if (left_out != _keys_left_out.end()) {
                _keys_left_out.erase(left_out);
                return false;
            }
            if (down != _keys_down.end()) {
                _keys_down.erase(down);
                return true;
            }
            // Its press came before the take: a shortcut's key or a modifier held for the shortcut that started
            // the recording. Other keys' releases stay, as they always did.
            return !platform::is_modifier_key(text) && !_is_shortcut_key(alone);
        }
        // Auto-repeat presses a held shortcut key again, even after its modifiers came up.
        if (left_out != _keys_left_out.end()) {
            return false;
        }
        const platform::Modifiers held = _modifiers_down();
        for (const platform::Shortcut& shortcut : _left_out_shortcuts) {
            if (shortcut.key == alone && held.contains(shortcut.modifiers)) {
                _keys_left_out.push_back(alone);
                _last_shortcut_modifiers.clear();
                for (const KeyDown& modifier_key : _keys_down) {
                    const auto modifier = platform::modifier_of_key(modifier_key.text);
                    if (modifier && shortcut.modifiers.has(*modifier)) {
                        _last_shortcut_modifiers.push_back(modifier_key.text);
                    }
                }
                return false;
            }
        }
        if (!platform::is_modifier_key(text)) {
            _last_shortcut_modifiers.clear(); // the shortcut's modifiers went on to serve other keys
        }
        if (down == _keys_down.end()) {
            _keys_down.push_back({text, alone});
        }
        return true;
    };
    _record(MacroEvent{{"timestamp_ms", 0}, {"type", pressed ? "key_press" : "key_release"}, {"key", text}}, keep);
}

void MacroRecorder::_drop_unreleased_shortcut_keys() {
    std::vector<std::string> unreleased;
    for (const KeyDown& key : _keys_down) {
        const bool modifier_of_the_last_shortcut =
            std::find(_last_shortcut_modifiers.begin(), _last_shortcut_modifiers.end(), key.text) !=
            _last_shortcut_modifiers.end();
        // A shortcut's key recorded and still down: its modifiers were held from before the take began.
        if (modifier_of_the_last_shortcut || _is_shortcut_key(key.alone)) {
            unreleased.push_back(key.text);
        }
    }
    // Every press since the key's last release: a modifier held long repeats its press on Windows.
    for (const std::string& text : unreleased) {
        for (std::size_t index = _events.size(); index > 0;) {
            --index;
            const CompactEvent& step = _events.record(index);
            const bool is_key = step.kind == CompactKind::key_press || step.kind == CompactKind::key_release;
            if (!is_key || _events.text(step.text) != text) {
                continue; // the recorder's key events are all records
            }
            if (step.kind != CompactKind::key_press) {
                break;
            }
            _events.erase(index);
        }
    }
}

} // namespace korvel
