// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 listeners against a real server: a private Xvfb, with input injected through XTest from a
// connection of the test's own, as another program would send it.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "app/platform/platform_errors.h"
#include "app/platform/x11/backend.h"
#include "tests/x11/xtest_injector.h"
#include "tests/x11/xvfb_environment.h"

[[maybe_unused]] static auto* const xvfb = ::testing::AddGlobalTestEnvironment(new korvel::test::XvfbEnvironment);

namespace korvel::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every wait on the server or on a listener is bounded by this, a limit that only catches a hang on a
// machine however loaded.
constexpr auto WAIT = 60s;

// Reports as text, in arrival order, from whichever thread delivers them.
class Reports {
public:
    void add(std::string report) {
        std::lock_guard lock(_mutex);
        _reports.push_back(std::move(report));
        _changed.notify_all();
    }
    // Waits until `count` reports have arrived (at most WAIT) and returns all of them.
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, WAIT, [&] { return _reports.size() >= count; });
        return _reports;
    }
    // Waits for the first report equal to `report` after index `from`; true when it came.
    bool wait_for_report(const std::string& report, std::size_t from = 0) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, WAIT, [&] {
            return std::find(_reports.begin() + static_cast<std::ptrdiff_t>(std::min(from, _reports.size())),
                             _reports.end(), report) != _reports.end();
        });
    }
    std::vector<std::string> all() {
        std::lock_guard lock(_mutex);
        return _reports;
    }
    std::size_t size() {
        std::lock_guard lock(_mutex);
        return _reports.size();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _reports;
};

std::string xy(double x, double y) {
    return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
}

PointerCallbacks pointer_callbacks(Reports& reports) {
    PointerCallbacks callbacks;
    callbacks.on_move = [&reports](double x, double y) { reports.add("move " + xy(x, y)); };
    callbacks.on_click = [&reports](double x, double y, std::string_view button, bool pressed) {
        reports.add(std::string(pressed ? "press " : "release ") + std::string(button) + " " + xy(x, y));
    };
    callbacks.on_scroll = [&reports](double x, double y, double dx, double dy) {
        reports.add("scroll " + xy(dx, dy) + " at " + xy(x, y));
    };
    callbacks.on_failure = [&reports](const std::string&) { reports.add("failure"); };
    return callbacks;
}

// "press A"; a report whose character disagrees with its text says so.
std::string key_line(const char* what, const KeyReport& key) {
    std::string line = std::string(what) + " " + key.text;
    if (key.character && *key.character != key.text) {
        line += " [character " + *key.character + "]";
    }
    if (!key.character && !key.text.starts_with("Key.") && !key.text.starts_with("<")) {
        line += " [no character]";
    }
    return line;
}

KeyboardCallbacks keyboard_callbacks(Reports& reports) {
    KeyboardCallbacks callbacks;
    callbacks.on_press = [&reports](const KeyReport& key) { reports.add(key_line("press", key)); };
    callbacks.on_release = [&reports](const KeyReport& key) { reports.add(key_line("release", key)); };
    callbacks.on_failure = [&reports](const std::string&) { reports.add("failure"); };
    return callbacks;
}

// Another client of the display that injects input with XTest, flushing but never waiting for the server
// unless asked to.
class Injector : public test::XTestInjector {
public:
    Injector() : _c(connection()) {
        const xcb_setup_t* setup = xcb_get_setup(_c);
        _min_keycode = setup->min_keycode;
        _max_keycode = setup->max_keycode;
        load_mapping();
    }

    void move(int x, int y) {
        XTestInjector::move(x, y);
        flush();
    }
    void button(std::uint8_t button, bool down) { fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button); }
    void click(std::uint8_t button) {
        this->button(button, true);
        this->button(button, false);
    }
    void key(std::uint32_t keysym, bool down) { fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(keysym)); }
    void keycode_event(std::uint8_t keycode, bool down) { fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode); }
    void tap(std::uint32_t keysym) {
        key(keysym, true);
        key(keysym, false);
    }
    std::uint8_t keycode(std::uint32_t keysym) const {
        for (std::size_t column = 0; column < 2; ++column) {
            for (std::size_t i = 0; i * _per_keycode < _keysyms.size(); ++i) {
                if (column < _per_keycode && _keysyms[i * _per_keycode + column] == keysym) {
                    return static_cast<std::uint8_t>(_min_keycode + i);
                }
            }
        }
        throw std::runtime_error("injector: no keycode for keysym " + std::to_string(keysym));
    }
    // A keycode with no keysym at all, free for a temporary mapping.
    std::uint8_t spare_keycode() const {
        for (std::size_t i = _keysyms.size() / _per_keycode; i-- > 0;) {
            const auto first = _keysyms.begin() + static_cast<std::ptrdiff_t>(i * _per_keycode);
            if (std::all_of(first, first + _per_keycode, [](std::uint32_t k) { return k == 0; })) {
                return static_cast<std::uint8_t>(_min_keycode + i);
            }
        }
        throw std::runtime_error("injector: no spare keycode");
    }
    // ChangeKeyboardMapping of one keycode, as a program typing a character missing from the layout does.
    void remap(std::uint8_t keycode, std::uint32_t keysym) {
        const xcb_keysym_t syms[2] = {keysym, keysym};
        xcb_change_keyboard_mapping(_c, 1, keycode, 2, syms);
        xcb_flush(_c);
    }

private:
    void fake(std::uint8_t type, std::uint8_t detail) {
        XTestInjector::fake(type, detail);
        flush();
    }
    void load_mapping() {
        const auto count = static_cast<std::uint8_t>(_max_keycode - _min_keycode + 1);
        auto* reply = xcb_get_keyboard_mapping_reply(_c, xcb_get_keyboard_mapping(_c, _min_keycode, count), nullptr);
        if (reply == nullptr) {
            throw std::runtime_error("injector: no keyboard mapping");
        }
        _per_keycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        _keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }

    xcb_connection_t* const _c;
    std::uint8_t _min_keycode = 0;
    std::uint8_t _max_keycode = 0;
    std::size_t _per_keycode = 1;
    std::vector<xcb_keysym_t> _keysyms;
};

void set_layout(const char* arguments) {
    ASSERT_EQ(std::system((std::string("setxkbmap ") + arguments).c_str()), 0) << arguments;
}

// ---------------------------------------------------------------------------------------------------------
// Pointer

TEST(X11CapturePointer, ReportsMovesClicksAndWheelNotchesExactlyAndInOrder) {
    Reports reports;
    const auto listener = x11::make_pointer_listener(pointer_callbacks(reports));
    listener->start();
    Injector input;
    input.move(10, 20);
    input.move(1279, 1023);
    input.move(0, 0);
    input.move(640, 511);
    for (const std::uint8_t button : {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        input.click(button);
    }
    input.button(1, true); // a drag: the release carries the new position
    input.move(700, 600);
    input.button(1, false);
    input.sync();

    const std::vector<std::string> expected = {
        "move 10,20",
        "move 1279,1023",
        "move 0,0",
        "move 640,511",
        "press Button.left 640,511",
        "release Button.left 640,511",
        "press Button.middle 640,511",
        "release Button.middle 640,511",
        "press Button.right 640,511",
        "release Button.right 640,511",
        "scroll 0,1 at 640,511",
        "scroll 0,-1 at 640,511",
        "scroll -1,0 at 640,511",
        "scroll 1,0 at 640,511",
        "press Button.back 640,511",
        "release Button.back 640,511",
        "press Button.forward 640,511",
        "release Button.forward 640,511",
        "press Button.left 640,511",
        "move 700,600",
        "release Button.left 700,600",
    };
    EXPECT_EQ(reports.wait_for(expected.size()), expected);
    // Nothing more comes: wheel releases and the injector's round trip report nothing.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reports.size(), expected.size());
}

// The server holds recorded events until something flushes its output; on a quiet server a slow stream of
// moves must still arrive promptly although the injector never waits for an answer.
TEST(X11CapturePointer, SlowInputArrivesWithinMillisecondsOnAQuietServer) {
    Reports reports;
    const auto listener = x11::make_pointer_listener(pointer_callbacks(reports));
    listener->start();
    Injector input;
    // Fewer than the 31 events that fill the server's buffer, and nothing else on the server asks for a
    // reply: without the listener's own flushes these moves would never be delivered at all.
    constexpr int MOVES = 20;
    std::vector<std::string> expected;
    for (int i = 0; i < MOVES; ++i) {
        input.move(100 + i, 100);
        expected.push_back("move " + xy(100 + i, 100));
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(reports.wait_for(MOVES), expected);
}

// ---------------------------------------------------------------------------------------------------------
// Keyboard

struct KeyStep {
    std::uint32_t keysym;
    bool down;
};
KeyStep down(std::uint32_t keysym) {
    return {keysym, true};
}
KeyStep up(std::uint32_t keysym) {
    return {keysym, false};
}

struct KeyCase {
    const char* label;
    std::vector<KeyStep> steps;
    std::vector<std::string> expected;
};

std::vector<KeyStep> taps(std::initializer_list<std::uint32_t> keysyms) {
    std::vector<KeyStep> steps;
    for (const std::uint32_t keysym : keysyms) {
        steps.push_back(down(keysym));
        steps.push_back(up(keysym));
    }
    return steps;
}

std::vector<std::string> tapped(std::initializer_list<const char*> texts) {
    std::vector<std::string> lines;
    for (const char* text : texts) {
        lines.push_back(std::string("press ") + text);
        lines.push_back(std::string("release ") + text);
    }
    return lines;
}

// Names the case in test output instead of dumping its bytes.
void PrintTo(const KeyCase& key_case, std::ostream* out) {
    *out << key_case.label;
}

class X11CaptureKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(X11CaptureKeys, ReportsEachKeyWithItsExactText) {
    Reports reports;
    const auto listener = x11::make_keyboard_listener(keyboard_callbacks(reports));
    listener->start();
    Injector input;
    for (const KeyStep& step : GetParam().steps) {
        input.key(step.keysym, step.down);
    }
    input.sync();
    EXPECT_EQ(reports.wait_for(GetParam().expected.size()), GetParam().expected);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reports.size(), GetParam().expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    UsLayout, X11CaptureKeys,
    ::testing::Values(
        KeyCase{"letters", taps({XKB_KEY_a, XKB_KEY_z, XKB_KEY_q}), tapped({"a", "z", "q"})},
        // The release repeats the press's text although Shift is up by then.
        KeyCase{"shift_letter_released_after_shift",
                {down(XKB_KEY_Shift_L), down(XKB_KEY_a), up(XKB_KEY_Shift_L), up(XKB_KEY_a)},
                {"press Key.shift", "press A", "release Key.shift", "release A"}},
        KeyCase{"digits_and_punctuation",
                taps({XKB_KEY_1, XKB_KEY_0, XKB_KEY_comma, XKB_KEY_period, XKB_KEY_slash, XKB_KEY_semicolon,
                      XKB_KEY_apostrophe, XKB_KEY_minus, XKB_KEY_bracketleft, XKB_KEY_grave}),
                tapped({"1", "0", ",", ".", "/", ";", "'", "-", "[", "`"})},
        KeyCase{"shifted_punctuation",
                {down(XKB_KEY_Shift_R), down(XKB_KEY_1), up(XKB_KEY_1), down(XKB_KEY_slash), up(XKB_KEY_slash),
                 up(XKB_KEY_Shift_R)},
                {"press Key.shift_r", "press !", "release !", "press ?", "release ?", "release Key.shift_r"}},
        KeyCase{"editing_keys", taps({XKB_KEY_Return, XKB_KEY_Tab, XKB_KEY_BackSpace, XKB_KEY_space, XKB_KEY_Escape}),
                tapped({"Key.enter", "Key.tab", "Key.backspace", "Key.space", "Key.esc"})},
        KeyCase{"shift_tab_keeps_its_name",
                {down(XKB_KEY_Shift_L), down(XKB_KEY_Tab), up(XKB_KEY_Tab), up(XKB_KEY_Shift_L)},
                {"press Key.shift", "press Key.tab", "release Key.tab", "release Key.shift"}},
        KeyCase{"arrows_and_function_keys",
                taps({XKB_KEY_Left, XKB_KEY_Up, XKB_KEY_Right, XKB_KEY_Down, XKB_KEY_F1, XKB_KEY_F12}),
                tapped({"Key.left", "Key.up", "Key.right", "Key.down", "Key.f1", "Key.f12"})},
        // Ctrl+C is the letter, never the control character the layout would produce.
        KeyCase{"control_and_right_alt",
                {down(XKB_KEY_Control_L), down(XKB_KEY_c), up(XKB_KEY_c), up(XKB_KEY_Control_L), down(XKB_KEY_Alt_R),
                 up(XKB_KEY_Alt_R), down(XKB_KEY_Control_R), up(XKB_KEY_Control_R)},
                {"press Key.ctrl", "press c", "release c", "release Key.ctrl", "press Key.alt_r", "release Key.alt_r",
                 "press Key.ctrl_r", "release Key.ctrl_r"}},
        KeyCase{"caps_lock_shifts_letters",
                taps({XKB_KEY_Caps_Lock, XKB_KEY_b, XKB_KEY_1, XKB_KEY_Caps_Lock, XKB_KEY_b}),
                tapped({"Key.caps_lock", "B", "1", "Key.caps_lock", "b"})},
        // The keypad gives digits with NumLock on and navigation keys with it off.
        KeyCase{"keypad_follows_num_lock",
                taps({XKB_KEY_Num_Lock, XKB_KEY_KP_End, XKB_KEY_KP_Add, XKB_KEY_KP_Delete, XKB_KEY_KP_Enter,
                      XKB_KEY_Num_Lock, XKB_KEY_KP_End, XKB_KEY_KP_Delete}),
                tapped({"Key.num_lock", "1", "+", ".", "Key.enter", "Key.num_lock", "Key.end", "Key.delete"})}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.label); });

TEST(X11CaptureKeyboard, DeadKeyComposesIntoTheNextKeysCharacter) {
    set_layout("-layout us -variant intl");
    Reports reports;
    const auto listener = x11::make_keyboard_listener(keyboard_callbacks(reports));
    listener->start();
    Injector input;
    // Dead acute then e: one "é" and nothing for the dead key. Then AltGr, which this layout has.
    input.tap(XKB_KEY_dead_acute);
    input.tap(XKB_KEY_e);
    input.key(XKB_KEY_Shift_L, true);
    input.tap(XKB_KEY_dead_acute); // Shift+' is the dead diaeresis in this layout
    input.tap(XKB_KEY_u);
    input.key(XKB_KEY_Shift_L, false);
    input.tap(XKB_KEY_ISO_Level3_Shift);
    input.tap(XKB_KEY_x);
    input.sync();
    const std::vector<std::string> expected = {
        "press é",           "release é",        "press Key.shift",    "press Ü", "release Ü",
        "release Key.shift", "press Key.alt_gr", "release Key.alt_gr", "press x", "release x",
    };
    EXPECT_EQ(reports.wait_for(expected.size()), expected);
}

// Layout changes apply while listening, and a keycode remapped by another client carries its new character
// at once, although that client sends the key right after the remap.
TEST(X11CaptureKeyboard, FollowsLayoutChangesAndRemappedKeycodes) {
    Reports reports;
    const auto listener = x11::make_keyboard_listener(keyboard_callbacks(reports));
    listener->start();
    std::uint8_t us_y = 0;
    {
        Injector input;
        us_y = input.keycode(XKB_KEY_y);
    }
    set_layout("-layout de");
    Injector input;
    const auto deadline = Clock::now() + WAIT;
    bool german = false;
    while (!german && Clock::now() < deadline) {
        const std::size_t before = reports.size();
        input.keycode_event(us_y, true);
        input.keycode_event(us_y, false);
        // Both reports of this tap, in whichever layout was current when the server translated them.
        const auto all = reports.wait_for(before + 2);
        german = std::find(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end(),
                           "release z") != all.end();
    }
    EXPECT_TRUE(german) << "the German layout swaps y and z";

    const std::uint8_t spare = input.spare_keycode();
    const std::size_t before = reports.size();
    for (const std::uint32_t keysym : {XKB_KEY_eacute, XKB_KEY_EuroSign, XKB_KEY_ccedilla}) {
        input.remap(spare, keysym);
        input.keycode_event(spare, true);
        input.keycode_event(spare, false);
    }
    input.sync();
    const auto all = reports.wait_for(before + 6);
    const std::vector<std::string> remapped(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(remapped,
              (std::vector<std::string>{"press é", "release é", "press €", "release €", "press ç", "release ç"}));
}

// ---------------------------------------------------------------------------------------------------------
// Hotkeys

struct HotkeyCounts {
    std::mutex mutex;
    std::vector<std::string> fired;
    std::condition_variable changed;

    std::vector<HotkeyBinding> bindings() {
        const auto bind = [this](HotkeyKey key, const char* name) {
            return HotkeyBinding{key_alone(key), [this, name] {
                                     std::lock_guard lock(mutex);
                                     fired.emplace_back(name);
                                     changed.notify_all();
                                 }};
        };
        return {bind(HotkeyKey::F8, "F8"), bind(HotkeyKey::F9, "F9"), bind(HotkeyKey::F10, "F10"),
                bind(HotkeyKey::Esc, "Esc")};
    }
    // Waits until `count` actions have fired (at most WAIT); returns them.
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, WAIT, [&] { return fired.size() >= count; });
        return fired;
    }
};

// Reports arrive in order, so once the final plain F10 has fired, every earlier key has been judged.
TEST(X11CaptureHotkeys, FireOncePerPressOfTheKeyAlone) {
    HotkeyCounts counts;
    const auto listener = x11::make_hotkey_listener(counts.bindings());
    listener->start();
    Reports keys; // shows that the held key did repeat
    const auto keyboard = x11::make_keyboard_listener(keyboard_callbacks(keys));
    keyboard->start();
    Injector input;

    input.tap(XKB_KEY_F8);
    input.tap(XKB_KEY_F9);
    input.tap(XKB_KEY_F10);
    input.tap(XKB_KEY_Escape);
    for (const std::uint32_t modifier : {XKB_KEY_Shift_L, XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Super_L}) {
        input.key(modifier, true);
        input.tap(XKB_KEY_F8);
        input.tap(XKB_KEY_Escape);
        input.key(modifier, false);
    }
    // Lock states do not count as held modifiers.
    input.tap(XKB_KEY_Num_Lock);
    input.tap(XKB_KEY_Caps_Lock);
    input.tap(XKB_KEY_F9);
    input.tap(XKB_KEY_Num_Lock);
    input.tap(XKB_KEY_Caps_Lock);
    // Held past the auto-repeat delay: presses repeat, the action fires once.
    input.key(XKB_KEY_F8, true);
    input.sync();
    std::this_thread::sleep_for(900ms);
    input.key(XKB_KEY_F8, false);
    input.tap(XKB_KEY_F10);
    input.sync();

    const std::vector<std::string> expected = {"F8", "F9", "F10", "Esc", "F9", "F8", "F10"};
    EXPECT_EQ(counts.wait_for(expected.size()), expected);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(counts.wait_for(0), expected);
    const auto lines = keys.all();
    // Six presses of F8 came before the held one.
    EXPECT_GT(std::count(lines.begin(), lines.end(), "press Key.f8"), 6) << "the held F8 should have auto-repeated";
}

// Observed, not grabbed: the focused window still gets the keys.
TEST(X11CaptureHotkeys, KeysStillReachTheFocusedWindow) {
    HotkeyCounts counts;
    const auto listener = x11::make_hotkey_listener(counts.bindings());
    listener->start();
    Injector input;
    xcb_connection_t* c = input.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(c, window);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    input.sync();

    std::vector<std::uint8_t> received;
    for (const std::uint32_t keysym : {XKB_KEY_F8, XKB_KEY_Escape}) {
        input.tap(keysym);
    }
    const auto deadline = Clock::now() + WAIT;
    while (received.size() < 2 && Clock::now() < deadline) {
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, 50);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                received.push_back(reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            }
            std::free(event);
        }
    }
    EXPECT_EQ(received, (std::vector<std::uint8_t>{input.keycode(XKB_KEY_F8), input.keycode(XKB_KEY_Escape)}));
    EXPECT_EQ(counts.wait_for(2), (std::vector<std::string>{"F8", "Esc"}));
}

// ---------------------------------------------------------------------------------------------------------
// Life cycle

TEST(X11CaptureLifecycle, StartsLiveAndStopsPromptlyManyTimes) {
    Injector input;
    Reports late;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Reports reports;
        auto pointer = x11::make_pointer_listener(pointer_callbacks(reports));
        auto keyboard = x11::make_keyboard_listener(keyboard_callbacks(late));
        pointer->start();
        keyboard->start();
        // Live on return: the first move after start() is reported.
        input.move(200 + round, 300);
        ASSERT_TRUE(reports.wait_for_report("move " + xy(200 + round, 300)));

        // Nothing more is injected until both have returned: a stop that waited for input would hang here.
        pointer->stop();
        keyboard->stop(); // it saw no input at all
        const std::size_t reported = reports.size();
        input.move(900, 900 - round);
        input.tap(XKB_KEY_a);
        input.sync();
        std::this_thread::sleep_for(10ms);
        EXPECT_EQ(reports.size(), reported) << "a report after stop()";
        pointer->stop(); // a second stop does nothing
    }
    EXPECT_TRUE(late.all().empty());
}

TEST(X11CaptureLifecycle, ThrowingCallbackLosesOnlyItsOwnReport) {
    Reports reports;
    PointerCallbacks callbacks = pointer_callbacks(reports);
    callbacks.on_click = [](double, double, std::string_view, bool) { throw std::runtime_error("callback"); };
    const auto listener = x11::make_pointer_listener(std::move(callbacks));
    listener->start();
    Injector input;
    input.move(5, 5);
    input.click(1);
    input.move(6, 6);
    EXPECT_EQ(reports.wait_for(2), (std::vector<std::string>{"move 5,5", "move 6,6"}));
}

// ---------------------------------------------------------------------------------------------------------
// Errors

// Sets DISPLAY (or unsets it, for nullptr) for one scope.
class ScopedDisplay {
public:
    explicit ScopedDisplay(const char* display) {
        if (const char* old = std::getenv("DISPLAY")) {
            _old = old;
        }
        if (display != nullptr) {
            ::setenv("DISPLAY", display, 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;
    ~ScopedDisplay() { ::setenv("DISPLAY", _old.c_str(), 1); }

private:
    std::string _old;
};

using ListenerFactory = std::function<std::unique_ptr<Listener>(Reports&)>;

std::vector<std::pair<const char*, ListenerFactory>> all_listeners() {
    return {
        {"pointer", [](Reports& r) { return x11::make_pointer_listener(pointer_callbacks(r)); }},
        {"keyboard", [](Reports& r) { return x11::make_keyboard_listener(keyboard_callbacks(r)); }},
        {"hotkey",
         [](Reports&) {
             return x11::make_hotkey_listener({{key_alone(HotkeyKey::F8), [] {}}});
         }},
    };
}

std::string start_error(Listener& listener) {
    try {
        listener.start();
    } catch (const PlatformError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(X11CaptureErrors, WithoutADisplayStartFailsWithAClearText) {
    for (const auto& [kind, make] : all_listeners()) {
        SCOPED_TRACE(kind);
        Reports reports;
        {
            const ScopedDisplay display(nullptr);
            EXPECT_EQ(start_error(*make(reports)).rfind("cannot open the X display (unset)", 0), 0u);
        }
        {
            const ScopedDisplay display(":4093");
            EXPECT_EQ(start_error(*make(reports)).rfind("cannot open the X display :4093", 0), 0u);
        }
        EXPECT_TRUE(reports.all().empty());
    }
}

// A server of the test's own, with extra options, that the test may kill.
using ScratchXvfb = test::XvfbServer;

TEST(X11CaptureErrors, DisplayWithoutRecordFailsNamingTheExtension) {
    const ScratchXvfb server({"-extension", "RECORD"});
    const ScopedDisplay display(server.display().c_str());
    for (const auto& [kind, make] : all_listeners()) {
        SCOPED_TRACE(kind);
        Reports reports;
        EXPECT_EQ(start_error(*make(reports)),
                  "the X display " + server.display() + " lacks the RECORD extension, which global input needs");
    }
}

TEST(X11CaptureErrors, ServerGoingAwayReportsOneFailureAndStopStillReturns) {
    ScratchXvfb server;
    Reports pointer_reports;
    Reports key_reports;
    std::unique_ptr<Listener> pointer;
    std::unique_ptr<Listener> keyboard;
    std::unique_ptr<Listener> hotkeys;
    {
        const ScopedDisplay display(server.display().c_str());
        pointer = x11::make_pointer_listener(pointer_callbacks(pointer_reports));
        keyboard = x11::make_keyboard_listener(keyboard_callbacks(key_reports));
        hotkeys = x11::make_hotkey_listener({{key_alone(HotkeyKey::F8), [] {}}});
        pointer->start();
        keyboard->start();
        hotkeys->start();
    }
    server.kill();
    EXPECT_EQ(pointer_reports.wait_for(1), std::vector<std::string>{"failure"});
    EXPECT_EQ(key_reports.wait_for(1), std::vector<std::string>{"failure"});
    // With the server gone nothing can answer: these return without it or hang.
    pointer->stop();
    keyboard->stop();
    hotkeys->stop();
    EXPECT_EQ(pointer_reports.size(), 1u);
    EXPECT_EQ(key_reports.size(), 1u);
}

} // namespace
} // namespace korvel::platform
