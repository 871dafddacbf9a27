// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/fake/fake_platform.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <sstream>
#include <string_view>
#include <utility>

#include "app/platform/synthesizer_rules.h"

namespace korvel::platform::fake {

namespace {

// A listener that the recorder or the shortcuts own; the test keeps the channel.
template <class Base, class ChannelType>
class ScriptedListener final : public Base {
public:
    explicit ScriptedListener(std::shared_ptr<ChannelType> channel) : _channel(std::move(channel)) {}
    ~ScriptedListener() override { _channel->stop(); }
    void start() override { _channel->start(); }
    void stop() override { _channel->stop(); }

private:
    std::shared_ptr<ChannelType> _channel;
};

// The modifier a synthesizer key name presses ("shift", "ctrlright", "win"); nothing for other keys.
std::optional<Modifier> modifier_of_name(std::string_view key) {
    const auto named = named_key_for_name(key);
    return named ? modifier_of_key(key_text(*named)) : std::nullopt;
}

// The synthesizer key names of Shift, Ctrl, Alt, AltGr and Super.
bool is_modifier(std::string_view key) {
    return modifier_of_name(key).has_value() || named_key_for_name(key) == NamedKey::AltGr;
}

std::string format_number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

bool PointerChannel::move(double x, double y) {
    return report([&](const PointerCallbacks& c) {
        if (c.on_move) {
            c.on_move(x, y);
        }
    });
}

bool PointerChannel::click(double x, double y, const std::string& button, bool pressed) {
    return report([&](const PointerCallbacks& c) {
        if (c.on_click) {
            c.on_click(x, y, button, pressed);
        }
    });
}

bool PointerChannel::scroll(double x, double y, double dx, double dy) {
    return report([&](const PointerCallbacks& c) {
        if (c.on_scroll) {
            c.on_scroll(x, y, dx, dy);
        }
    });
}

bool PointerChannel::fail(const std::string& message) {
    return report([&](const PointerCallbacks& c) {
        if (c.on_failure) {
            c.on_failure(message);
        }
    });
}

namespace {

KeyReport make_key(const std::string& text, std::optional<std::string> character) {
    return KeyReport{std::move(character), text, text};
}

} // namespace

bool KeyboardChannel::press(const std::string& text, std::optional<std::string> character) {
    return press_report(make_key(text, std::move(character)));
}

bool KeyboardChannel::release(const std::string& text, std::optional<std::string> character) {
    return release_report(make_key(text, std::move(character)));
}

bool KeyboardChannel::press_report(const KeyReport& key) {
    return report([&](const KeyboardCallbacks& c) {
        if (c.on_press) {
            c.on_press(key);
        }
    });
}

bool KeyboardChannel::release_report(const KeyReport& key) {
    return report([&](const KeyboardCallbacks& c) {
        if (c.on_release) {
            c.on_release(key);
        }
    });
}

bool KeyboardChannel::fail(const std::string& message) {
    return report([&](const KeyboardCallbacks& c) {
        if (c.on_failure) {
            c.on_failure(message);
        }
    });
}

bool HotkeyChannel::press(const Shortcut& shortcut) {
    const Modifiers held = shortcut.modifiers | _log->modifiers_at_display();
    const bool others = _log->altgr_held();
    return report([&](const std::vector<HotkeyBinding>& bindings) {
        for (const HotkeyBinding& binding : bindings) {
            const Modifiers& needed = binding.shortcut.modifiers;
            const bool fires = binding.with_any_modifiers ? held.contains(needed) : held == needed && !others;
            if (binding.shortcut.key == shortcut.key && binding.action && fires) {
                binding.action();
            }
        }
    });
}

bool HotkeyChannel::press(HotkeyKey key, bool user_modifier) {
    Shortcut shortcut = key_alone(key);
    if (user_modifier) {
        shortcut.modifiers.add(Modifier::Shift);
    }
    return press(shortcut);
}

// The call-recording synthesizer. Every synthesizer of one platform writes to the same log.
class FakeSynthesizer final : public InputSynthesizer {
public:
    explicit FakeSynthesizer(std::shared_ptr<SynthesizerLog> log) : _log(std::move(log)) {
        std::lock_guard lock(_log->_mutex);
        ++_log->_live;
    }
    // Lets up what it holds, as the real synthesizers do.
    ~FakeSynthesizer() override {
        std::lock_guard lock(_log->_mutex);
        --_log->_live;
        std::erase_if(_log->_held_modifiers, [this](const auto& held) { return held.first == this; });
    }

    std::string name() const override { return "Fake synthesizer"; }

    std::pair<std::int64_t, std::int64_t> size() override {
        std::lock_guard lock(_log->_mutex);
        return _log->_screen;
    }

    MonitorLayout monitors() override { return _log->monitors(); }
    Modifiers held_modifiers() override { return _log->modifiers_at_display(); }

    void move_to(std::int64_t x, std::int64_t y) override {
        act("move_to " + std::to_string(x) + " " + std::to_string(y), std::pair{x, y});
    }
    void mouse_down(std::int64_t x, std::int64_t y, std::string_view button) override {
        act("mouse_down " + std::to_string(x) + " " + std::to_string(y) + " " + std::string(button), std::pair{x, y});
    }
    void mouse_up(std::int64_t x, std::int64_t y, std::string_view button) override {
        act("mouse_up " + std::to_string(x) + " " + std::to_string(y) + " " + std::string(button), std::pair{x, y});
    }
    void scroll_vertical(std::int64_t notches) override { act("scroll_vertical " + std::to_string(notches)); }
    void scroll_horizontal(std::int64_t notches) override { act("scroll_horizontal " + std::to_string(notches)); }
    void key_down(std::string_view key) override {
        act("key_down " + std::string(key));
        if (is_modifier(key)) {
            std::lock_guard lock(_log->_mutex);
            _log->_held_modifiers.emplace_back(this, key);
        }
    }
    void key_up(std::string_view key) override {
        act("key_up " + std::string(key));
        std::lock_guard lock(_log->_mutex);
        std::erase(_log->_held_modifiers, std::pair<const void*, std::string>(this, key));
    }

    void set_failsafe(bool enabled) override {
        _failsafe = enabled;
        record(std::string("set_failsafe ") + (enabled ? "on" : "off"));
    }
    void set_pause(double seconds) override { record("set_pause " + format_number(seconds)); }

private:
    // Checks the failsafe where the pointer rests now, then lists the call and moves the pointer.
    void act(const std::string& call, std::optional<std::pair<std::int64_t, std::int64_t>> pointer = std::nullopt) {
        if (_failsafe) {
            std::lock_guard lock(_log->_mutex);
            check_failsafe_corner(_log->_pointer_x, _log->_pointer_y);
        }
        record(call, pointer);
    }

    void record(const std::string& call, std::optional<std::pair<std::int64_t, std::int64_t>> pointer = std::nullopt) {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(_log->_mutex);
            hook = _log->_before_call;
        }
        if (hook) {
            hook(call);
        }
        std::lock_guard lock(_log->_mutex);
        _log->_calls.push_back(call);
        if (pointer) {
            _log->_pointer_x = pointer->first;
            _log->_pointer_y = pointer->second;
        }
        _log->_changed.notify_all();
    }

    std::shared_ptr<SynthesizerLog> _log;
    bool _failsafe = false;
};

std::vector<std::string> SynthesizerLog::calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
}

void SynthesizerLog::clear() {
    std::lock_guard lock(_mutex);
    _calls.clear();
}

bool SynthesizerLog::wait_for_calls(std::size_t count, double timeout_seconds) const {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::duration<double>(timeout_seconds),
                             [&] { return _calls.size() >= count; });
}

void SynthesizerLog::set_screen(std::int64_t width, std::int64_t height) {
    std::lock_guard lock(_mutex);
    _screen = {width, height};
}

void SynthesizerLog::set_monitors(MonitorLayout monitors) {
    std::lock_guard lock(_mutex);
    _monitors = std::move(monitors);
}

MonitorLayout SynthesizerLog::monitors() const {
    std::lock_guard lock(_mutex);
    if (_monitors.empty()) {
        return {Monitor{0, 0, _screen.first, _screen.second, 1.0, true}};
    }
    return _monitors;
}

void SynthesizerLog::set_pointer(std::int64_t x, std::int64_t y) {
    std::lock_guard lock(_mutex);
    _pointer_x = x;
    _pointer_y = y;
}

void SynthesizerLog::fail_next_attach(std::string message) {
    std::lock_guard lock(_mutex);
    _attach_error = std::move(message);
}

void SynthesizerLog::set_before_call(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(_mutex);
    _before_call = std::move(hook);
}

int SynthesizerLog::live_synthesizers() const {
    std::lock_guard lock(_mutex);
    return _live;
}

int SynthesizerLog::held_modifiers() const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(_held_modifiers.size());
}

void SynthesizerLog::set_user_modifiers(Modifiers modifiers) {
    std::lock_guard lock(_mutex);
    _user_modifiers = modifiers;
}

Modifiers SynthesizerLog::modifiers_at_display() const {
    std::lock_guard lock(_mutex);
    Modifiers held = _user_modifiers;
    for (const auto& [synthesizer, key] : _held_modifiers) {
        if (const auto modifier = modifier_of_name(key)) {
            held.add(*modifier);
        }
    }
    return held;
}

bool SynthesizerLog::altgr_held() const {
    std::lock_guard lock(_mutex);
    return std::any_of(_held_modifiers.begin(), _held_modifiers.end(),
                       [](const auto& held) { return named_key_for_name(held.second) == NamedKey::AltGr; });
}

void SynthesizerLog::set_stale_input(std::vector<std::string> names) {
    std::lock_guard lock(_mutex);
    _stale_input = std::move(names);
}

int SynthesizerLog::stale_input_releases() const {
    std::lock_guard lock(_mutex);
    return _stale_input_releases;
}

FakePlatform::FakePlatform() : _log(std::make_shared<SynthesizerLog>()) {}

namespace {

void throw_if_set(std::optional<std::string>& error) {
    if (error) {
        std::string message = std::move(*error);
        error.reset();
        throw PlatformError(message);
    }
}

} // namespace

std::unique_ptr<PointerListener> FakePlatform::pointer_listener(PointerCallbacks callbacks) {
    std::lock_guard lock(_mutex);
    throw_if_set(_pointer_error);
    _pointer = std::make_shared<PointerChannel>(std::move(callbacks));
    ++_pointer_count;
    return std::make_unique<ScriptedListener<PointerListener, PointerChannel>>(_pointer);
}

std::unique_ptr<KeyboardListener> FakePlatform::keyboard_listener(KeyboardCallbacks callbacks) {
    std::lock_guard lock(_mutex);
    throw_if_set(_keyboard_error);
    _keyboard = std::make_shared<KeyboardChannel>(std::move(callbacks));
    ++_keyboard_count;
    return std::make_unique<ScriptedListener<KeyboardListener, KeyboardChannel>>(_keyboard);
}

std::unique_ptr<HotkeyListener> FakePlatform::hotkey_listener(std::vector<HotkeyBinding> bindings) {
    std::lock_guard lock(_mutex);
    throw_if_set(_hotkey_error);
    _hotkeys = std::make_shared<HotkeyChannel>(std::move(bindings), _log);
    return std::make_unique<ScriptedListener<HotkeyListener, HotkeyChannel>>(_hotkeys);
}

std::unique_ptr<InputSynthesizer> FakePlatform::input_synthesizer() {
    {
        std::lock_guard lock(_log->_mutex);
        throw_if_set(_log->_attach_error);
    }
    return std::make_unique<FakeSynthesizer>(_log);
}

std::vector<std::string> FakePlatform::release_stale_input() {
    std::lock_guard lock(_log->_mutex);
    ++_log->_stale_input_releases;
    return std::exchange(_log->_stale_input, {});
}

std::shared_ptr<PointerChannel> FakePlatform::pointer() const {
    std::lock_guard lock(_mutex);
    return _pointer;
}

std::shared_ptr<KeyboardChannel> FakePlatform::keyboard() const {
    std::lock_guard lock(_mutex);
    return _keyboard;
}

std::shared_ptr<HotkeyChannel> FakePlatform::hotkeys() const {
    std::lock_guard lock(_mutex);
    return _hotkeys;
}

int FakePlatform::pointer_listeners_created() const {
    std::lock_guard lock(_mutex);
    return _pointer_count;
}

int FakePlatform::keyboard_listeners_created() const {
    std::lock_guard lock(_mutex);
    return _keyboard_count;
}

void FakePlatform::fail_next_pointer_listener(std::string message) {
    std::lock_guard lock(_mutex);
    _pointer_error = std::move(message);
}

void FakePlatform::fail_next_keyboard_listener(std::string message) {
    std::lock_guard lock(_mutex);
    _keyboard_error = std::move(message);
}

void FakePlatform::fail_next_hotkey_listener(std::string message) {
    std::lock_guard lock(_mutex);
    _hotkey_error = std::move(message);
}

} // namespace korvel::platform::fake
