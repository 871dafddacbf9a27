// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows input synthesizer: SendInput, in physical pixels over the primary monitor.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/base/utf8.h"
#include "app/platform/platform_errors.h"
#include "app/platform/synthesizer_rules.h"
#include "app/platform/windows/backend.h"
#include "app/platform/windows/capture_key_text.h"
#include "app/platform/windows/own_input.h"
#include "app/platform/windows/synthesis_key_names.h"
#include "app/platform/windows/virtual_keys.h"
#include "app/platform/windows/win32.h"

// After <windows.h>, which it needs: GetDpiForMonitor, for each monitor's scale factor.
#include <shellscalingapi.h>

namespace korvel::platform::windows {

namespace {

// VkKeyScanExW's shift state: the modifiers a character's key needs.
constexpr int NEEDS_SHIFT = 1;
constexpr int NEEDS_CTRL = 2;
constexpr int NEEDS_ALT = 4;

struct ButtonFlags {
    DWORD down;
    DWORD up;
    // Which X button, for the side buttons.
    DWORD data = 0;
    bool same_button(const ButtonFlags& other) const { return down == other.down && data == other.data; }
};

ButtonFlags button_flags(std::string_view name) {
    switch (mouse_button_or_throw(name)) {
    case MouseButton::Left:
        return {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    case MouseButton::Middle:
        return {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP};
    case MouseButton::Right:
        return {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP};
    case MouseButton::Back:
        return {MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1};
    case MouseButton::Forward:
        return {MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON2};
    }
    return {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}; // not reached: every button has its case
}

SynthesisKey resolve_key_name(std::string_view name) {
    if (const auto key = synthesis_key_for_name(name)) {
        return *key;
    }
    throw_unknown_key_name(name, "virtual key");
}

INPUT key_input(std::uint8_t vk, bool extended, bool press) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) & 0xFF);
    input.ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (press ? 0 : KEYEVENTF_KEYUP);
    input.ki.dwExtraInfo = own_input_signature();
    return input;
}

INPUT unicode_input(wchar_t unit, bool press) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = unit;
    input.ki.dwFlags = KEYEVENTF_UNICODE | (press ? 0 : KEYEVENTF_KEYUP);
    input.ki.dwExtraInfo = own_input_signature();
    return input;
}

INPUT mouse_input(DWORD flags, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    input.mi.dwExtraInfo = own_input_signature();
    return input;
}

// Absolute coordinates run from 0 to 65535 across the virtual desktop; Windows turns them back into pixels by
// rounding down, so rounding up here lands on the exact pixel.
LONG normalized(std::int64_t position, int origin, int extent) {
    if (extent <= 0) {
        return 0;
    }
    // Any 64-bit position: clamped to the range of screen coordinates before the subtraction can overflow.
    const std::int64_t on_screen = std::clamp<std::int64_t>(position, INT32_MIN, INT32_MAX);
    const std::int64_t offset = std::clamp<std::int64_t>(on_screen - origin, 0, extent - 1);
    return static_cast<LONG>(std::min<std::int64_t>((offset * 65536 + extent - 1) / extent, 65535));
}

bool is_down_now(std::uint8_t vk) {
    return (::GetAsyncKeyState(vk) & 0x8000) != 0;
}

std::wstring utf16_of(char32_t code_point) {
    if (code_point < 0x10000) {
        return std::wstring(1, static_cast<wchar_t>(code_point));
    }
    const char32_t value = code_point - 0x10000;
    return {static_cast<wchar_t>(0xD800 + (value >> 10)), static_cast<wchar_t>(0xDC00 + (value & 0x3FF))};
}

// How a character is typed: a key of the layout with the modifiers it needs, or Unicode input.
struct CharacterStroke {
    std::uint8_t vk = 0; // zero: Unicode input
    std::vector<std::uint8_t> modifiers;
    std::wstring units;
};

class SendInputSynthesizer final : public InputSynthesizer {
public:
    SendInputSynthesizer() = default;
    SendInputSynthesizer(const SendInputSynthesizer&) = delete;
    SendInputSynthesizer& operator=(const SendInputSynthesizer&) = delete;

    // Releases what is still held, newest first, so whoever looks next finds nothing held.
    ~SendInputSynthesizer() override {
        std::vector<INPUT> inputs;
        for (auto it = _held_buttons.rbegin(); it != _held_buttons.rend(); ++it) {
            inputs.push_back(mouse_input(it->up, it->data));
        }
        for (auto it = _held_keys.rbegin(); it != _held_keys.rend(); ++it) {
            inputs.push_back(it->vk != 0 ? key_input(it->vk, it->extended, false) : unicode_input(it->unit, false));
        }
        if (!inputs.empty()) {
            ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        }
    }

    std::string name() const override { return "Windows SendInput"; }

    std::pair<std::int64_t, std::int64_t> size() override {
        const PhysicalPixelsScope physical;
        MONITORINFO info{};
        info.cbSize = sizeof info;
        const HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        if (primary == nullptr || !::GetMonitorInfoW(primary, &info)) {
            throw_last_error("cannot read the size of the primary monitor");
        }
        return {info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top};
    }

    MonitorLayout monitors() override {
        const PhysicalPixelsScope physical;
        MonitorLayout layout;
        const auto add = [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (::GetMonitorInfoW(monitor, &info)) {
                UINT dpi_x = 96;
                UINT dpi_y = 96;
                if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) {
                    dpi_x = 96;
                }
                const RECT& r = info.rcMonitor;
                reinterpret_cast<MonitorLayout*>(data)->push_back(
                    Monitor{r.left, r.top, r.right - r.left, r.bottom - r.top, static_cast<double>(dpi_x) / 96.0,
                            (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
            }
            return TRUE;
        };
        if (!::EnumDisplayMonitors(nullptr, nullptr, add, reinterpret_cast<LPARAM>(&layout)) || layout.empty()) {
            const auto [width, height] = size();
            return {Monitor{0, 0, width, height, 1.0, true}};
        }
        return layout;
    }

    Modifiers held_modifiers() override {
        Modifiers held;
        for (const auto& [key, modifier] : {std::pair{VK_CONTROL, Modifier::Ctrl}, std::pair{VK_MENU, Modifier::Alt},
                                            std::pair{VK_SHIFT, Modifier::Shift}, std::pair{VK_LWIN, Modifier::Super},
                                            std::pair{VK_RWIN, Modifier::Super}}) {
            if (is_down_now(static_cast<std::uint8_t>(key))) {
                held.add(modifier);
            }
        }
        return held;
    }

    void move_to(std::int64_t x, std::int64_t y) override {
        const PhysicalPixelsScope physical;
        begin_request();
        send({move_input(x, y)});
        finish();
    }

    void mouse_down(std::int64_t x, std::int64_t y, std::string_view button) override {
        const ButtonFlags flags = button_flags(button);
        const PhysicalPixelsScope physical;
        begin_request();
        send({move_input(x, y), mouse_input(flags.down, flags.data)});
        if (std::none_of(_held_buttons.begin(), _held_buttons.end(),
                         [&](const ButtonFlags& held) { return held.same_button(flags); })) {
            _held_buttons.push_back(flags);
        }
        finish();
    }

    void mouse_up(std::int64_t x, std::int64_t y, std::string_view button) override {
        const ButtonFlags flags = button_flags(button);
        const PhysicalPixelsScope physical;
        begin_request();
        send({move_input(x, y), mouse_input(flags.up, flags.data)});
        std::erase_if(_held_buttons, [&](const ButtonFlags& held) { return held.same_button(flags); });
        finish();
    }

    // Positive deltas turn the wheel up, or to the right: the listener's signs.
    void scroll_vertical(std::int64_t notches) override { scroll(notches, MOUSEEVENTF_WHEEL); }
    void scroll_horizontal(std::int64_t notches) override { scroll(notches, MOUSEEVENTF_HWHEEL); }

    void key_down(std::string_view key) override {
        const SynthesisKey resolved = resolve_key_name(key);
        begin_request();
        if (resolved.character == 0) {
            press_key(resolved.vk, resolved.extended);
            send_pending();
        } else {
            CharacterStroke stroke = character_stroke(resolved.character);
            send_character(stroke, true);
            _pressed_characters[resolved.character] = std::move(stroke);
        }
        finish();
    }

    void key_up(std::string_view key) override {
        const SynthesisKey resolved = resolve_key_name(key);
        begin_request();
        if (resolved.character == 0) {
            release_key(resolved.vk, resolved.extended);
            send_pending();
        } else {
            // The key that key_down pressed, with the same modifiers around it, even if the layout changed since.
            CharacterStroke stroke;
            if (const auto pressed = _pressed_characters.find(resolved.character);
                pressed != _pressed_characters.end()) {
                stroke = std::move(pressed->second);
                _pressed_characters.erase(pressed);
            } else {
                stroke = character_stroke(resolved.character);
            }
            send_character(stroke, false);
        }
        finish();
    }

    void set_failsafe(bool enabled) override { _failsafe = enabled; }

    void set_pause(double seconds) override { _pause = checked_pause(seconds); }

private:
    struct HeldKey {
        std::uint8_t vk = 0; // zero: a Unicode unit
        bool extended = false;
        wchar_t unit = 0;
    };

    // The failsafe: a pointer resting in the top-left corner refuses the request before anything is sent.
    void begin_request() {
        _pending.clear();
        if (!_failsafe) {
            return;
        }
        POINT pointer{};
        if (!::GetCursorPos(&pointer)) {
            throw_last_error("cannot read the pointer position");
        }
        check_failsafe_corner(pointer.x, pointer.y);
    }

    INPUT move_input(std::int64_t x, std::int64_t y) const {
        INPUT input = mouse_input(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK);
        input.mi.dx = normalized(x, ::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
        input.mi.dy = normalized(y, ::GetSystemMetrics(SM_YVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
        return input;
    }

    void scroll(std::int64_t notches, DWORD flag) {
        check_scroll_notches(notches);
        begin_request();
        if (notches != 0) {
            // One event per notch, as a wheel sends them.
            const DWORD delta = static_cast<DWORD>(notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA);
            send(std::vector<INPUT>(static_cast<std::size_t>(std::abs(notches)), mouse_input(flag, delta)));
        }
        finish();
    }

    CharacterStroke character_stroke(char32_t character) {
        CharacterStroke stroke;
        stroke.units = utf16_of(character);
        if (stroke.units.size() != 1) {
            return stroke;
        }
        const HKL layout = foreground_layout();
        const SHORT scan = ::VkKeyScanExW(stroke.units[0], layout);
        const int vk = scan & 0xFF;
        int shifts = (scan >> 8) & 0xFF;
        // -1, or a key that needs more than Shift, Ctrl and Alt (the Hankaku and layout-specific states).
        if (scan == -1 || vk == 0xFF || (shifts & ~(NEEDS_SHIFT | NEEDS_CTRL | NEEDS_ALT)) != 0) {
            return stroke;
        }
        // Caps Lock inverts Shift for letters.
        if ((::GetKeyState(VK_CAPITAL) & 1) != 0 && ::IsCharAlphaW(stroke.units[0]) &&
            (::IsCharUpperW(stroke.units[0]) || ::IsCharLowerW(stroke.units[0]))) {
            shifts ^= NEEDS_SHIFT;
        }
        stroke.vk = static_cast<std::uint8_t>(vk);
        // Modifiers already held stay as they are and apply, as a user's would; only missing ones are added.
        const auto add = [&](int need, std::uint8_t sideless, std::uint8_t key) {
            if ((shifts & need) != 0 && !is_down_now(sideless) && !holds(sideless)) {
                stroke.modifiers.push_back(key);
            }
        };
        add(NEEDS_SHIFT, vk::SHIFT, vk::LSHIFT);
        add(NEEDS_CTRL, vk::CONTROL, vk::LCONTROL);
        add(NEEDS_ALT, vk::MENU, vk::LMENU);
        return stroke;
    }

    bool holds(std::uint8_t sideless) const {
        const auto side = [&](std::uint8_t left, std::uint8_t right) {
            return std::any_of(_held_keys.begin(), _held_keys.end(),
                               [&](const HeldKey& held) { return held.vk == left || held.vk == right; });
        };
        switch (sideless) {
        case vk::SHIFT:
            return side(vk::LSHIFT, vk::RSHIFT);
        case vk::CONTROL:
            return side(vk::LCONTROL, vk::RCONTROL);
        case vk::MENU:
            return side(vk::LMENU, vk::RMENU);
        default:
            return false;
        }
    }

    void send_character(const CharacterStroke& stroke, bool press) {
        if (stroke.vk == 0) {
            for (const wchar_t unit : stroke.units) {
                _pending.push_back(unicode_input(unit, press));
                const auto is_unit = [&](const HeldKey& entry) { return entry.vk == 0 && entry.unit == unit; };
                if (!press) {
                    std::erase_if(_held_keys, is_unit);
                } else if (std::none_of(_held_keys.begin(), _held_keys.end(), is_unit)) {
                    _held_keys.push_back(HeldKey{.unit = unit}); // once, however often it is pressed
                }
            }
            send_pending();
            return;
        }
        const bool extended = is_extended_key(stroke.vk);
        for (const std::uint8_t modifier : stroke.modifiers) {
            press_key(modifier, false);
        }
        if (press) {
            press_key(stroke.vk, extended);
        } else {
            release_key(stroke.vk, extended);
        }
        for (auto it = stroke.modifiers.rbegin(); it != stroke.modifiers.rend(); ++it) {
            release_key(*it, false);
        }
        send_pending();
    }

    void press_key(std::uint8_t key, bool extended) {
        _pending.push_back(key_input(key, extended, true));
        if (std::none_of(_held_keys.begin(), _held_keys.end(), [&](const HeldKey& held) { return held.vk == key; })) {
            _held_keys.push_back(HeldKey{.vk = key, .extended = extended});
        }
    }

    void release_key(std::uint8_t key, bool extended) {
        _pending.push_back(key_input(key, extended, false));
        std::erase_if(_held_keys, [&](const HeldKey& held) { return held.vk == key; });
    }

    void send_pending() {
        std::vector<INPUT> inputs;
        inputs.swap(_pending);
        send(inputs);
    }

    // All of a request's events in one call, so no other input can come between them.
    static void send(const std::vector<INPUT>& inputs) {
        if (inputs.empty()) {
            return;
        }
        ::SetLastError(0);
        const UINT sent =
            ::SendInput(static_cast<UINT>(inputs.size()), const_cast<INPUT*>(inputs.data()), sizeof(INPUT));
        if (sent != inputs.size()) {
            const DWORD error = ::GetLastError();
            throw PlatformError("Windows refused the synthesized input (a program with higher rights may have the "
                                "focus): " +
                                (error != 0 ? system_message(error) : std::string("no reason given")));
        }
    }

    void finish() {
        if (_pause > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(_pause));
        }
    }

    bool _failsafe = false;
    double _pause = 0;
    std::vector<INPUT> _pending;
    // What this synthesizer holds down, in the order it pressed them.
    std::vector<HeldKey> _held_keys;
    std::vector<ButtonFlags> _held_buttons;
    // How key_down typed each character, so key_up releases that key.
    std::map<char32_t, CharacterStroke> _pressed_characters;
};

} // namespace

std::unique_ptr<InputSynthesizer> make_input_synthesizer() {
    return std::make_unique<SendInputSynthesizer>();
}

} // namespace korvel::platform::windows
