// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <typeinfo>

#include "app/base/message_text.h"
#include "app/base/precise_timer.h"
#include "app/base/type_name.h"
#include "app/base/utf8.h"
#include "app/document/json_writer.h"
#include "app/document/monitor_layout.h"
#include "app/engine/event_position.h"
#include "app/engine/playback_speed.h"
#include "app/platform/named_keys.h"

namespace korvel {

namespace {

using platform::NamedKey;

// The texts that playback has always translated through its map; every other listener text gives its
// synthesizer name by the general rule (the vocabulary's test checks that it is the key's own).
constexpr NamedKey MAPPED_KEYS[] = {
    NamedKey::Alt,        NamedKey::AltRight, NamedKey::Backspace, NamedKey::CapsLock, NamedKey::Cmd,   NamedKey::Ctrl,
    NamedKey::CtrlRight,  NamedKey::Delete,   NamedKey::Down,      NamedKey::End,      NamedKey::Enter, NamedKey::Esc,
    NamedKey::Home,       NamedKey::Left,     NamedKey::PageDown,  NamedKey::PageUp,   NamedKey::Right, NamedKey::Shift,
    NamedKey::ShiftRight, NamedKey::Space,    NamedKey::Tab,       NamedKey::Up,
};

std::map<std::string, std::string, std::less<>> build_special_key_map() {
    std::map<std::string, std::string, std::less<>> map;
    for (const NamedKey key : MAPPED_KEYS) {
        map.emplace(platform::key_text(key), platform::synth_name(key));
    }
    for (const platform::PlaybackKeyText& left : platform::LEFT_MODIFIER_TEXTS) {
        map.emplace(left.text, left.name);
    }
    for (std::size_t n = 0; n < platform::FUNCTION_KEY_COUNT; ++n) {
        const auto key = static_cast<NamedKey>(static_cast<std::size_t>(NamedKey::F1) + n);
        map.emplace(platform::key_text(key), platform::synth_name(key));
    }
    return map;
}

// The name of an error's kind, for an error without text and for the report on the standard error stream.
std::string kind_name(const std::exception& error) {
    return readable_type_name(typeid(error));
}

// The macro as the player keeps it, validated first so that a broken document says what the loader says.
std::shared_ptr<const CompactMacro> valid_compact(const MacroDocument& macro) {
    validate_macro(macro);
    return std::make_shared<const CompactMacro>(CompactMacro::from_document(macro));
}

std::shared_ptr<const CompactMacro> validated(std::shared_ptr<const CompactMacro> macro) {
    if (!macro) {
        throw std::invalid_argument("no macro to play");
    }
    validate_compact_macro(*macro);
    return macro;
}

std::int64_t integer_member(const MacroEvent& event, const char* name) {
    const auto& value = event[name];
    return value.is_number_float() ? round_to_int64_half_even(value.get<double>()) : value.get<std::int64_t>();
}

// The button a click presses: "left" when it names none, a thumb button by its side_button. A button that was
// unknown when recorded cannot be pressed again, and its click is passed over rather than ending the run.
std::optional<std::string> playable_button(const MacroEvent& event) {
    std::string button = clicked_button(event);
    if (button == "unknown") {
        return std::nullopt;
    }
    return button;
}

// How the time limit unwinds the passes; play() catches it.
class TimeLimitReached {};

// How often a wait looks at the flags even when nothing wakes it.
constexpr double WAIT_SLICE_SECONDS = 0.02;

std::string shown_ms(double value) {
    std::string text;
    append_json_double(text, value);
    return text;
}

// Whole milliseconds for people: "1,250".
std::string grouped_ms(double ms) {
    return grouped_digits(std::to_string(std::llround(ms)));
}

PlaybackOptions checked(PlaybackOptions options) {
    if (const std::optional<std::string> problem = options.problem()) {
        throw std::invalid_argument(*problem);
    }
    return options;
}

} // namespace

const std::map<std::string, std::string, std::less<>> SPECIAL_KEY_MAP = build_special_key_map();

std::string map_key_for_automation(std::string_view key) {
    char32_t ignored;
    if (!key.empty() && decode_utf8(key, 0, ignored) == key.size()) {
        return std::string(key);
    }
    if (const auto it = SPECIAL_KEY_MAP.find(key); it != SPECIAL_KEY_MAP.end()) {
        return it->second;
    }
    constexpr std::string_view prefix = "Key.";
    if (key.substr(0, prefix.size()) == prefix) {
        std::string name;
        for (const char c : key.substr(prefix.size())) {
            if (c != '_') {
                name += c;
            }
        }
        return name;
    }
    return std::string(key);
}

NativeAutomationAdapter::NativeAutomationAdapter(platform::Platform& platform)
    : _synthesizer(platform.input_synthesizer()) {
    _synthesizer->set_failsafe(true);
    _synthesizer->set_pause(0.0);
}

template <class Action>
void NativeAutomationAdapter::guarded(Action&& action) {
    try {
        action();
    } catch (const platform::FailsafeError& error) {
        throw AutomationFailsafeError(_synthesizer->name(), error.what());
    }
}

template <class Action>
void NativeAutomationAdapter::without_failsafe(Action&& action) {
    _synthesizer->set_failsafe(false);
    try {
        action();
    } catch (...) {
        _synthesizer->set_failsafe(true);
        throw;
    }
    _synthesizer->set_failsafe(true);
}

std::pair<std::int64_t, std::int64_t> NativeAutomationAdapter::size() {
    return _synthesizer->size();
}

MonitorLayout NativeAutomationAdapter::monitors() {
    return _synthesizer->monitors();
}

platform::Modifiers NativeAutomationAdapter::held_modifiers() {
    return _synthesizer->held_modifiers();
}

void NativeAutomationAdapter::move_to(std::int64_t x, std::int64_t y) {
    guarded([&] { _synthesizer->move_to(x, y); });
}

void NativeAutomationAdapter::mouse_down(std::int64_t x, std::int64_t y, const std::string& button) {
    guarded([&] { _synthesizer->mouse_down(x, y, button); });
}

void NativeAutomationAdapter::mouse_up(std::int64_t x, std::int64_t y, const std::string& button) {
    guarded([&] { _synthesizer->mouse_up(x, y, button); });
}

void NativeAutomationAdapter::scroll(std::int64_t x, std::int64_t y, double dx, double dy) {
    // Both amounts are checked before anything is injected.
    const std::int64_t vertical = scroll_notches(dy);
    const std::int64_t horizontal = scroll_notches(dx);
    guarded([&] {
        _synthesizer->move_to(x, y);
        // A fraction between -1 and 1 still makes a request, of zero notches; exactly 0 makes none.
        if (dy != 0) {
            _synthesizer->scroll_vertical(vertical);
        }
        if (dx != 0) {
            _synthesizer->scroll_horizontal(horizontal);
        }
    });
}

void NativeAutomationAdapter::key_down(const std::string& key) {
    const std::string name = map_key_for_automation(key);
    if (!name.empty()) {
        guarded([&] { _synthesizer->key_down(name); });
    }
}

void NativeAutomationAdapter::key_up(const std::string& key) {
    const std::string name = map_key_for_automation(key);
    if (!name.empty()) {
        guarded([&] { _synthesizer->key_up(name); });
    }
}

void NativeAutomationAdapter::release_button(std::int64_t x, std::int64_t y, const std::string& button) {
    without_failsafe([&] { _synthesizer->mouse_up(x, y, button); });
}

void NativeAutomationAdapter::release_key(const std::string& key) {
    const std::string name = map_key_for_automation(key);
    if (!name.empty()) {
        without_failsafe([&] { _synthesizer->key_up(name); });
    }
}

double PlaybackOptions::normalized_speed() const {
    if (!(speed > 0)) {
        return 1.0;
    }
    return std::clamp(speed, MIN_SPEED, MAX_SPEED);
}

std::optional<std::string> PlaybackOptions::problem() const {
    const std::pair<const char*, std::optional<double>> lengths[] = {
        {"the minimum press length", min_press_ms},
        {"the fixed gap between events", fixed_gap_ms},
        {"the time limit", stop_after_ms},
    };
    for (const auto& [what, ms] : lengths) {
        if (ms && (!std::isfinite(*ms) || *ms < 0)) {
            return std::string(what) + " must be a finite number of milliseconds from 0 up, not " + shown_ms(*ms);
        }
    }
    return pass_pause.problem();
}

std::int64_t PlaybackOptions::normalized_loop_count() const {
    return ensure_positive_loop_count(loop_count);
}

// One event as the run acts on it: one of the five kinds, a whole-pixel position on this desktop for the
// pointer's events, the button or key by name, the scroll amounts.
struct MacroPlayer::PlayedEvent {
    CompactKind kind = CompactKind::mouse_move;
    std::int64_t x = 0;
    std::int64_t y = 0;
    // The button or key; nullptr for a click whose button cannot be pressed again.
    const std::string* name = nullptr;
    bool pressed = false;
    double dx = 0.0;
    double dy = 0.0;
    // The name of an event kept as a tree lives here.
    std::string own_name;
};

MacroPlayer::MacroPlayer(platform::Platform& platform, const MacroDocument& macro, PlaybackOptions options,
                         std::unique_ptr<AutomationAdapter> adapter, ProgressCallback progress_callback,
                         FinishCallback finish_callback, std::shared_ptr<CancelEvent> cancel_event)
    : MacroPlayer(platform, valid_compact(macro), options, std::move(adapter), std::move(progress_callback),
                  std::move(finish_callback), std::move(cancel_event)) {}

MacroPlayer::MacroPlayer(platform::Platform& platform, std::shared_ptr<const CompactMacro> macro,
                         PlaybackOptions options, std::unique_ptr<AutomationAdapter> adapter,
                         ProgressCallback progress_callback, FinishCallback finish_callback,
                         std::shared_ptr<CancelEvent> cancel_event)
    : _macro(validated(std::move(macro))), _recorded_size(recorded_screen_size(_macro->skeleton())),
      _recorded_layout(recorded_monitor_layout(_macro->skeleton())), _options(checked(options)),
      _adapter(adapter ? std::move(adapter) : std::make_unique<NativeAutomationAdapter>(platform)),
      _progress_callback(std::move(progress_callback)), _finish_callback(std::move(finish_callback)),
      _cancel_event(cancel_event ? std::move(cancel_event) : std::make_shared<CancelEvent>()),
      _pacing_seed(_options.pacing_seed ? *_options.pacing_seed : fresh_pacing_seed()),
      _pacing(_options.pass_pause, _pacing_seed) {}

MacroPlayer::~MacroPlayer() {
    stop();
    if (_thread.joinable()) {
        _thread.join();
    }
}

void MacroPlayer::start() {
    if (_thread.joinable()) {
        return; // a player runs once
    }
    _alive = true;
    _thread = std::thread([this] { run(); });
}

void MacroPlayer::stop() {
    _cancel_event->set();
}

bool MacroPlayer::stop_requested() const {
    return _cancel_event->is_set();
}

bool MacroPlayer::is_alive() const {
    return _alive;
}

void MacroPlayer::pause() {
    {
        std::lock_guard lock(_pause_mutex);
        if (_paused) {
            return;
        }
        _paused = true;
        _paused_since = Clock::now();
    }
    _cancel_event->wake();
}

void MacroPlayer::resume() {
    {
        std::lock_guard lock(_pause_mutex);
        if (!_paused) {
            return;
        }
        _paused = false;
        _paused_total += Clock::now() - _paused_since;
    }
    _cancel_event->wake();
}

bool MacroPlayer::is_paused() const {
    std::lock_guard lock(_pause_mutex);
    return _paused;
}

MacroPlayer::Clock::duration MacroPlayer::_paused_time(Clock::time_point now) const {
    std::lock_guard lock(_pause_mutex);
    return _paused_total + (_paused ? now - _paused_since : Clock::duration(0));
}

void MacroPlayer::run() {
    // Waits that end when due: the schedule is only as good as the wake-ups.
    const PreciseTimerScope precise_timer;
    PlaybackOutcome outcome;
    try {
        outcome = {PlaybackEnd::finished, play() ? "Playback finished" : TIME_LIMIT_FINISH_TEXT};
    } catch (const PlaybackCancelled&) {
        outcome = {PlaybackEnd::stopped, "Playback stopped"};
    } catch (const AutomationFailsafeError& error) {
        const std::string text = *error.what() != '\0' ? error.what() : kind_name(error);
        outcome = {PlaybackEnd::failsafe, error.synthesizer() + " failsafe triggered: " + text};
    } catch (const std::exception& error) {
        outcome = {PlaybackEnd::failed, *error.what() != '\0' ? error.what() : kind_name(error)};
        std::cerr << "Korvel: playback failed with " << kind_name(error) << ": " << error.what() << std::endl;
    } catch (...) {
        outcome = {PlaybackEnd::failed, "unknown error"};
        std::cerr << "Korvel: playback failed with an unknown error" << std::endl;
    }
    if (outcome.end == PlaybackEnd::finished) {
        _hold_final_presses();
    }
    _release_held();
    _outcome = std::move(outcome);
    if (_options.collect_report) {
        _report = _timer.report();
    }
    _finish_sent = true;
    _finish();
    _alive = false;
}

bool MacroPlayer::play() {
    const CompactMacro& macro = *_macro;
    if (macro.size() == 0) {
        return true;
    }
    Placement placement;
    std::tie(placement.current_width, placement.current_height) = _adapter->size();
    placement.mapping = _monitor_mapping();
    placement.scaling =
        !placement.mapping && _options.scale_coordinates && _recorded_size.width() > 0 && _recorded_size.height() > 0;
    const double speed = _options.normalized_speed();
    const bool fixed_gaps = _options.fixed_gap_ms.has_value();
    const double gap_seconds = _options.fixed_gap_ms.value_or(0) / 1000.0;
    const bool collect = _options.collect_report;

    if (_options.wait_for_released_modifiers) {
        while (!_adapter->held_modifiers().empty()) {
            if (!interruptible_sleep_until(Clock::now() + std::chrono::milliseconds(10), *_cancel_event)) {
                throw PlaybackCancelled();
            }
        }
    }
    {
        // Time paused before the run began counts for nothing; a pause in progress counts from here.
        std::lock_guard lock(_pause_mutex);
        _run_start = Clock::now();
        _paused_total = Clock::duration(0);
        _paused_since = std::max(_paused_since, _run_start);
    }
    const auto loop_count = static_cast<std::uint64_t>(_options.normalized_loop_count());
    try {
        for (std::uint64_t pass = 0; _options.infinite_playback || pass < loop_count; ++pass) {
            _check_cancel();
            const std::string number = std::to_string(pass + 1);
            if (pass > 0) {
                if (const double pause_ms = _pacing.next_ms(); pause_ms > 0) {
                    _status("Waiting " + grouped_ms(pause_ms) + " ms before loop " + number);
                    const Clock::time_point from = Clock::now();
                    _wait(from, _paused_time(from), pause_ms / 1000.0, Clock::time_point::min());
                }
            }
            _status("Playing loop " + number);
            // Each event is due at the pass's start plus its offset (and the time paused since): lateness never
            // adds up over a long macro.
            const Clock::time_point pass_start = Clock::now();
            const Clock::duration paused_at_start = _paused_time(pass_start);
            if (collect) {
                _timer.begin_pass();
            }
            PlayedEvent played;
            for (std::size_t index = 0; index < macro.size(); ++index) {
                const std::uint64_t timestamp = macro.record(index).timestamp_ms;
                // A moment beyond the clock's range waits until stopped rather than wrapping into the past.
                const double offset_seconds = fixed_gaps ? static_cast<double>(index) * gap_seconds
                                                         : static_cast<double>(timestamp) / 1000.0 / speed;
                _place(index, placement, played);
                const Due due = _wait(pass_start, paused_at_start, offset_seconds, _release_not_before(played));
                if (collect) {
                    const Clock::time_point started = Clock::now();
                    _dispatch(played);
                    _timer.dispatched(timestamp, due.moment, started, due.paused);
                } else {
                    _dispatch(played);
                }
            }
        }
    } catch (const TimeLimitReached&) {
        return false;
    }
    return true;
}

MacroPlayer::Due MacroPlayer::_wait(Clock::time_point base, Clock::duration paused_at_base, double offset_seconds,
                                    Clock::time_point not_before) {
    bool holding = false;
    for (;;) {
        // The flag before the clock: a stop during the last slice wins over the expired moment.
        _check_cancel();
        const Clock::time_point now = Clock::now();
        bool paused = false;
        Clock::duration paused_time{0};
        {
            std::lock_guard lock(_pause_mutex);
            paused = _paused;
            paused_time = _paused_total + (paused ? now - _paused_since : Clock::duration(0));
        }
        if (paused) {
            if (!holding) {
                holding = true;
                _progress(PAUSED_PROGRESS_TEXT);
            }
            _cancel_event->wait_until(deadline_after(now, WAIT_SLICE_SECONDS), [this] { return !is_paused(); });
            continue;
        }
        if (holding) {
            holding = false;
            _progress(_last_status);
        }
        Clock::time_point limit = Clock::time_point::max();
        if (_options.stop_after_ms) {
            limit = deadline_after(_run_start + paused_time, *_options.stop_after_ms / 1000.0);
            if (limit <= now) {
                throw TimeLimitReached();
            }
        }
        const Clock::time_point due =
            std::max(deadline_after(base + (paused_time - paused_at_base), offset_seconds), not_before);
        if (due <= now) {
            return {due, paused_time};
        }
        const Clock::time_point wake = std::min({due, limit, deadline_after(now, WAIT_SLICE_SECONDS)});
        // Where waits end only on the system's tick, the last stretch is slept out on a precise timer: a stop
        // waits at most that long.
        if (wake - now <= PreciseTimerScope::final_stretch()) {
            PreciseTimerScope::sleep_until(wake);
            continue;
        }
        _cancel_event->wait_until(wake - PreciseTimerScope::final_stretch(), [this] { return is_paused(); });
    }
}

void MacroPlayer::_place(std::size_t index, const Placement& placement, PlayedEvent& played) const {
    const CompactMacro& macro = *_macro;
    const CompactEvent& record = macro.record(index);
    bool positioned = false;
    if (const MacroEvent* tree = macro.irregular_event(index)) {
        const MacroEvent placed =
            scale_event_coordinates(*tree, _recorded_size.width(), _recorded_size.height(), placement.current_width,
                                    placement.current_height, placement.scaling);
        const std::string& type = placed["type"].get_ref<const std::string&>();
        played.kind =
            static_cast<CompactKind>(std::find(EVENT_TYPES.begin(), EVENT_TYPES.end(), type) - EVENT_TYPES.begin());
        played.name = nullptr;
        if (played.kind == CompactKind::key_press || played.kind == CompactKind::key_release) {
            played.own_name = placed["key"].get<std::string>();
            played.name = &played.own_name;
        } else {
            played.x = integer_member(placed, "x");
            played.y = integer_member(placed, "y");
            positioned = true;
            if (played.kind == CompactKind::mouse_click) {
                played.pressed = placed["pressed"].get<bool>();
                if (std::optional<std::string> button = playable_button(placed)) {
                    played.own_name = std::move(*button);
                    played.name = &played.own_name;
                }
            } else if (played.kind == CompactKind::mouse_scroll) {
                played.dx = placed["dx"].get<double>();
                played.dy = placed["dy"].get<double>();
            }
        }
    } else {
        played.kind = record.kind;
        played.pressed = record.pressed();
        played.dx = record.dx;
        played.dy = record.dy;
        const bool is_key = record.kind == CompactKind::key_press || record.kind == CompactKind::key_release;
        // A click recorded as "unknown" names no button that can be pressed again: it is passed over.
        const bool unplayable = record.kind == CompactKind::mouse_click && macro.text(record.text) == "unknown";
        played.name =
            (is_key || record.kind == CompactKind::mouse_click) && !unplayable ? &macro.text(record.text) : nullptr;
        positioned = !is_key;
        if (positioned) {
            if (placement.scaling) {
                std::tie(played.x, played.y) = scale_coordinate(
                    static_cast<double>(record.x), static_cast<double>(record.y), _recorded_size.width(),
                    _recorded_size.height(), placement.current_width, placement.current_height, true);
            } else {
                played.x = record.x;
                played.y = record.y;
            }
        }
    }
    if (positioned && placement.mapping) {
        std::tie(played.x, played.y) = placement.mapping->map(played.x, played.y);
    }
}

MacroPlayer::Clock::time_point MacroPlayer::_release_not_before(const PlayedEvent& event) const {
    if (!(_options.min_press_ms > 0) || _held.empty() || event.name == nullptr) {
        return Clock::time_point::min();
    }
    std::map<HeldInput, HeldPress>::const_iterator held = _held.end();
    if (event.kind == CompactKind::key_release) {
        held = _held.find({true, *event.name});
    } else if (event.kind == CompactKind::mouse_click && !event.pressed) {
        held = _held.find({false, *event.name});
    }
    if (held == _held.end()) {
        return Clock::time_point::min();
    }
    return deadline_after(held->second.since, _options.min_press_ms / 1000.0);
}

void MacroPlayer::_hold_final_presses() const {
    if (!(_options.min_press_ms > 0) || _held.empty()) {
        return;
    }
    Clock::time_point latest = Clock::time_point::min();
    for (const auto& [input, press] : _held) {
        latest = std::max(latest, press.since);
    }
    // A stop meanwhile lets go at once; the run has still finished.
    interruptible_sleep_until(deadline_after(latest, _options.min_press_ms / 1000.0), *_cancel_event);
}

void MacroPlayer::_status(std::string text) {
    _last_status = std::move(text);
    _progress(_last_status);
}

std::optional<MonitorMapping> MacroPlayer::_monitor_mapping() const {
    if (!_recorded_layout) {
        return std::nullopt;
    }
    MonitorLayout current = _adapter->monitors();
    if (current.empty()) {
        return std::nullopt;
    }
    MonitorMapping mapping(*_recorded_layout, std::move(current));
    if (mapping.is_identity()) {
        return std::nullopt;
    }
    const std::vector<std::size_t> missing = mapping.missing();
    if (missing.empty() || _options.accept_missing_monitors) {
        return mapping;
    }
    // Refuse only for a missing monitor that some event is on: the others change nothing.
    for (std::size_t index = 0; index < _macro->size(); ++index) {
        const auto position = played_position(*_macro, index);
        if (!position) {
            continue;
        }
        const std::size_t source = mapping.recorded_monitor_of(position->first, position->second);
        if (std::find(missing.begin(), missing.end(), source) == missing.end()) {
            continue;
        }
        const Monitor& lacking = mapping.recorded()[source];
        throw MissingMonitorError("the macro was recorded on a monitor that this desktop lacks (" +
                                  std::to_string(lacking.width) + "x" + std::to_string(lacking.height) + " at " +
                                  std::to_string(lacking.x) + "," + std::to_string(lacking.y) +
                                  "); its events would go to the primary monitor");
    }
    return mapping;
}

void MacroPlayer::_dispatch(const PlayedEvent& event) {
    switch (event.kind) {
    case CompactKind::mouse_move:
        _adapter->move_to(event.x, event.y);
        break;
    case CompactKind::mouse_click:
        if (event.name == nullptr) {
            break;
        }
        if (event.pressed) {
            _adapter->mouse_down(event.x, event.y, *event.name);
            _hold({false, *event.name}, event.x, event.y);
        } else {
            _adapter->mouse_up(event.x, event.y, *event.name);
            _held.erase({false, *event.name});
        }
        break;
    case CompactKind::mouse_scroll:
        _adapter->scroll(event.x, event.y, event.dx, event.dy);
        break;
    case CompactKind::key_press:
        _adapter->key_down(*event.name);
        _hold({true, *event.name});
        break;
    case CompactKind::key_release:
        _adapter->key_up(*event.name);
        _held.erase({true, *event.name});
        break;
    case CompactKind::irregular:
        break; // _place never makes one
    }
}

void MacroPlayer::_hold(HeldInput input, std::int64_t x, std::int64_t y) {
    const Clock::time_point now = _options.min_press_ms > 0 ? Clock::now() : Clock::time_point();
    const auto [it, inserted] = _held.try_emplace(std::move(input), HeldPress{++_presses, x, y, now});
    if (!inserted) {
        // Pressed again while down: the newest press for the order of release, the first for how long it is down.
        it->second = HeldPress{_presses, x, y, it->second.since};
    }
}

void MacroPlayer::_release_held() {
    std::vector<std::pair<HeldInput, HeldPress>> held(_held.begin(), _held.end());
    _held.clear();
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.second.order > b.second.order; });
    for (const auto& [input, press] : held) {
        try {
            if (input.is_key) {
                _adapter->release_key(input.name);
            } else {
                _adapter->release_button(press.x, press.y, input.name);
            }
        } catch (const std::exception& error) {
            // The rest must still come up; the run's own outcome stays what it was.
            std::cerr << "Korvel: could not release " << input.name << ": " << error.what() << std::endl;
        }
    }
}

void MacroPlayer::_check_cancel() const {
    if (_cancel_event->is_set()) {
        throw PlaybackCancelled();
    }
}

void MacroPlayer::_progress(const std::string& text) const {
    if (_progress_callback) {
        _progress_callback(text);
    }
}

void MacroPlayer::_finish() const {
    if (_finish_callback) {
        _finish_callback(_outcome.success(), _outcome.text);
    }
}

} // namespace korvel
