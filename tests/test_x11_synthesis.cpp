// SPDX-License-Identifier: GPL-3.0-or-later
// The XTest input synthesizer against a private Xvfb: what it injects, as a receiving window on another
// connection sees it, and what it leaves behind on the server.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "app/base/message_text.h"
#include "app/engine/player.h"
#include "app/platform/platform_errors.h"
#include "app/platform/x11/backend.h"
#include "app/platform/x11/synthesis_key_names.h"
#include "tests/x11/input_observer.h"
#include "tests/x11/randr_monitors.h"
#include "tests/x11/xvfb_environment.h"

[[maybe_unused]] static auto* const xvfb = ::testing::AddGlobalTestEnvironment(new korvel::test::XvfbEnvironment);

namespace korvel::platform {
namespace {

using namespace std::chrono_literals;
using test::InputObserver;
using test::ObservedEvent;
using Kind = ObservedEvent::Kind;

constexpr std::uint16_t SHIFT_MASK = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t LOCK_MASK = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t CONTROL_MASK = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t NUM_LOCK_MASK = XCB_MOD_MASK_2;
constexpr std::uint16_t BUTTONS_MASK = 0x1f00;
// Longer than the synthesizer's settle time before it restores a remapped keycode.
constexpr auto AFTER_SETTLE = 60ms;

bool is_modifier_keysym(xkb_keysym_t keysym) {
    return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R) || keysym == XKB_KEY_ISO_Level3_Shift ||
           keysym == XKB_KEY_Mode_switch || keysym == XKB_KEY_Num_Lock;
}

std::vector<ObservedEvent> of_kind(const std::vector<ObservedEvent>& events, std::initializer_list<Kind> kinds) {
    std::vector<ObservedEvent> kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept), [&](const ObservedEvent& event) {
        return std::find(kinds.begin(), kinds.end(), event.kind) != kinds.end();
    });
    return kept;
}

// Key events of the asked key: the modifiers and locks pressed around it are left out, unless the key is
// one of them.
std::vector<ObservedEvent> main_keys(const std::vector<ObservedEvent>& events, xkb_keysym_t asked) {
    std::vector<ObservedEvent> kept;
    for (const ObservedEvent& event : of_kind(events, {Kind::KeyPress, Kind::KeyRelease})) {
        if (is_modifier_keysym(asked) || !is_modifier_keysym(event.keysym)) {
            kept.push_back(event);
        }
    }
    return kept;
}

std::string describe(const std::vector<ObservedEvent>& events) {
    std::string text;
    for (const ObservedEvent& event : events) {
        text += "[kind " + std::to_string(static_cast<int>(event.kind)) + " at " + std::to_string(event.x) + "," +
                std::to_string(event.y) + " detail " + std::to_string(event.detail) + " state " +
                std::to_string(event.state) + " keysym " + std::to_string(event.keysym) + " \"" + event.text + "\"] ";
    }
    return text;
}

class X11Synthesis : public ::testing::Test {
protected:
    void SetUp() override {
        observer = std::make_unique<InputObserver>();
        synth = x11::make_input_synthesizer();
        initial_mapping = observer->keyboard_mapping();
        // Somewhere away from the failsafe corner and from the positions the tests ask for.
        observer->warp_pointer(640, 512);
    }

    // The synthesizer's round trip puts the server past its requests; then the observer collects.
    std::vector<ObservedEvent> observed() {
        synth->size();
        return observer->take();
    }

    // Presses and releases `key`; returns what arrived and checks that nothing is left held.
    std::vector<ObservedEvent> tap(const std::string& key) {
        synth->key_down(key);
        synth->key_up(key);
        auto events = observed();
        EXPECT_EQ(observer->keys_down(), std::vector<std::uint8_t>{}) << "after \"" << key << "\"";
        return events;
    }

    void expect_nothing_held() {
        EXPECT_EQ(observer->keys_down(), std::vector<std::uint8_t>{});
        EXPECT_EQ(observer->pointer_mask() &
                      (BUTTONS_MASK | SHIFT_MASK | CONTROL_MASK | XCB_MOD_MASK_1 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5),
                  0);
    }

    std::unique_ptr<InputObserver> observer;
    std::unique_ptr<InputSynthesizer> synth;
    std::vector<xcb_keysym_t> initial_mapping;
};

// --- pointer ---------------------------------------------------------------------------------------------

TEST_F(X11Synthesis, MovesAndClicksArriveAtTheirPositions) {
    struct Case {
        std::int64_t x, y;
        const char* button;
        int number;
        int seen_x, seen_y;
    };
    const Case cases[] = {
        {10, 20, "left", 1, 10, 20},          {1279, 1023, "middle", 2, 1279, 1023},
        {300, 700, "right", 3, 300, 700},     {5000, -7, "left", 1, 1279, 0}, // the server clamps to the screen
        {-40000, 40000, "right", 3, 0, 1023}, // beyond 16 bits: clamped before it is sent
        {200, 100, "back", 8, 200, 100},      {201, 101, "forward", 9, 201, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + c.button);
        synth->move_to(c.x / 2 + 1, c.y / 2 + 1);
        observed();
        synth->mouse_down(c.x, c.y, c.button);
        synth->size();
        // The core state has bits for buttons 1 to 5 only.
        EXPECT_EQ(observer->pointer_mask() & BUTTONS_MASK, c.number <= 5 ? 0x100 << (c.number - 1) : 0);
        synth->mouse_up(c.x, c.y, c.button);
        const auto events = observed();
        // Each request moves first, whether or not the pointer is already there.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].kind, Kind::Motion);
        for (const ObservedEvent& event : events) {
            EXPECT_EQ(event.x, c.seen_x);
            EXPECT_EQ(event.y, c.seen_y);
        }
        const auto buttons = of_kind(events, {Kind::ButtonPress, Kind::ButtonRelease});
        ASSERT_EQ(buttons.size(), 2u) << describe(events);
        EXPECT_EQ(buttons[0].kind, Kind::ButtonPress);
        EXPECT_EQ(buttons[1].kind, Kind::ButtonRelease);
        EXPECT_EQ(buttons[0].detail, c.number);
        EXPECT_EQ(buttons[1].detail, c.number);
    }
    synth->move_to(77, 88);
    const auto events = observed();
    ASSERT_EQ(events.size(), 1u) << describe(events);
    EXPECT_EQ(events[0].x, 77);
    EXPECT_EQ(events[0].y, 88);
    expect_nothing_held();
}

TEST_F(X11Synthesis, WheelNotchesKeepTheirDirectionAndCount) {
    struct Case {
        bool vertical;
        std::int64_t notches;
        int button;
    };
    // Up and right are positive, as the pointer listener reports them.
    const Case cases[] = {{true, 3, 4}, {true, -2, 5}, {false, 2, 7}, {false, -1, 6}, {true, 0, 0}, {false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.vertical ? "vertical " : "horizontal ") + std::to_string(c.notches));
        c.vertical ? synth->scroll_vertical(c.notches) : synth->scroll_horizontal(c.notches);
        const auto events = observed();
        ASSERT_EQ(events.size(), 2 * static_cast<std::size_t>(std::abs(c.notches))) << describe(events);
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, i % 2 == 0 ? Kind::ButtonPress : Kind::ButtonRelease);
            EXPECT_EQ(events[i].detail, c.button);
            EXPECT_EQ(events[i].x, 640);
            EXPECT_EQ(events[i].y, 512);
        }
    }
    EXPECT_THROW(synth->scroll_vertical(1'000'000'000), PlatformError);
    EXPECT_THROW(synth->scroll_horizontal(-1'000'000'000), PlatformError);
    EXPECT_EQ(observed().size(), 0u);
}

TEST_F(X11Synthesis, UnknownButtonsAreRefusedAndNothingMoves) {
    for (const char* button : {"unknown", "Left", "", "button8", "left "}) {
        SCOPED_TRACE(button);
        try {
            synth->mouse_down(5, 5, button);
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("\"" + std::string(button) + "\""), std::string::npos)
                << error.what();
        }
        EXPECT_THROW(synth->mouse_up(5, 5, button), PlatformError);
    }
    EXPECT_EQ(observed().size(), 0u);
    EXPECT_EQ(observer->pointer_position(), (std::pair{640, 512}));
}

// --- keys ------------------------------------------------------------------------------------------------

// The vocabulary, name by name, with the keysym each stands for. Names the keymap lacks come through a
// lent keycode; either way the receiver must see exactly the keysym.
TEST_F(X11Synthesis, EveryKeyNameArrivesAsItsKeysym) {
    struct Case {
        std::string name;
        xkb_keysym_t keysym;
    };
    std::vector<Case> cases = {
        {"alt", XKB_KEY_Alt_L},
        {"altleft", XKB_KEY_Alt_L},
        {"altright", XKB_KEY_Alt_R},
        {"altgr", XKB_KEY_ISO_Level3_Shift},
        {"ctrl", XKB_KEY_Control_L},
        {"ctrlleft", XKB_KEY_Control_L},
        {"ctrlright", XKB_KEY_Control_R},
        {"shift", XKB_KEY_Shift_L},
        {"shiftleft", XKB_KEY_Shift_L},
        {"shiftright", XKB_KEY_Shift_R},
        {"win", XKB_KEY_Super_L},
        {"winleft", XKB_KEY_Super_L},
        {"winright", XKB_KEY_Super_R},
        {"cmd", XKB_KEY_Super_L},
        {"cmdr", XKB_KEY_Super_R},
        {"command", XKB_KEY_Super_L},
        {"option", XKB_KEY_Alt_L},
        {"optionleft", XKB_KEY_Alt_L},
        {"optionright", XKB_KEY_Alt_R},
        {"apps", XKB_KEY_Menu},
        {"menu", XKB_KEY_Menu},
        {"enter", XKB_KEY_Return},
        {"return", XKB_KEY_Return},
        {"\n", XKB_KEY_Return},
        {"\r", XKB_KEY_Return},
        {"esc", XKB_KEY_Escape},
        {"escape", XKB_KEY_Escape},
        {"backspace", XKB_KEY_BackSpace},
        {"tab", XKB_KEY_Tab},
        {"\t", XKB_KEY_Tab},
        {"space", XKB_KEY_space},
        {" ", XKB_KEY_space},
        {"del", XKB_KEY_Delete},
        {"delete", XKB_KEY_Delete},
        {"insert", XKB_KEY_Insert},
        {"home", XKB_KEY_Home},
        {"end", XKB_KEY_End},
        {"pageup", XKB_KEY_Prior},
        {"pgup", XKB_KEY_Prior},
        {"pagedown", XKB_KEY_Next},
        {"pgdn", XKB_KEY_Next},
        {"up", XKB_KEY_Up},
        {"down", XKB_KEY_Down},
        {"left", XKB_KEY_Left},
        {"right", XKB_KEY_Right},
        {"scrolllock", XKB_KEY_Scroll_Lock},
        {"pause", XKB_KEY_Pause},
        {"printscreen", XKB_KEY_Print},
        {"prtsc", XKB_KEY_Print},
        {"prtscr", XKB_KEY_Print},
        {"prntscrn", XKB_KEY_Print},
        {"print", XKB_KEY_Print},
        {"select", XKB_KEY_Select},
        {"execute", XKB_KEY_Execute},
        {"help", XKB_KEY_Help},
        {"clear", XKB_KEY_Clear},
        {"num0", XKB_KEY_KP_0},
        {"num5", XKB_KEY_KP_5},
        {"num9", XKB_KEY_KP_9},
        {"add", XKB_KEY_KP_Add},
        {"subtract", XKB_KEY_KP_Subtract},
        {"multiply", XKB_KEY_KP_Multiply},
        {"divide", XKB_KEY_KP_Divide},
        {"decimal", XKB_KEY_KP_Decimal},
        {"separator", XKB_KEY_KP_Separator},
        {"volumemute", XKB_KEY_XF86AudioMute},
        {"volumedown", XKB_KEY_XF86AudioLowerVolume},
        {"volumeup", XKB_KEY_XF86AudioRaiseVolume},
        {"mediavolumemute", XKB_KEY_XF86AudioMute},
        {"mediavolumedown", XKB_KEY_XF86AudioLowerVolume},
        {"mediavolumeup", XKB_KEY_XF86AudioRaiseVolume},
        {"playpause", XKB_KEY_XF86AudioPlay},
        {"stop", XKB_KEY_XF86AudioStop},
        {"nexttrack", XKB_KEY_XF86AudioNext},
        {"prevtrack", XKB_KEY_XF86AudioPrev},
        {"mediaplaypause", XKB_KEY_XF86AudioPlay},
        {"mediastop", XKB_KEY_XF86AudioStop},
        {"medianext", XKB_KEY_XF86AudioNext},
        {"mediaprevious", XKB_KEY_XF86AudioPrev},
        {"browserback", XKB_KEY_XF86Back},
        {"browserforward", XKB_KEY_XF86Forward},
        {"browserrefresh", XKB_KEY_XF86Refresh},
        {"browserstop", XKB_KEY_XF86Stop},
        {"browsersearch", XKB_KEY_XF86Search},
        {"browserfavorites", XKB_KEY_XF86Favorites},
        {"browserhome", XKB_KEY_XF86HomePage},
        {"launchmail", XKB_KEY_XF86Mail},
        {"launchmediaselect", XKB_KEY_XF86AudioMedia},
        {"launchapp1", XKB_KEY_XF86MyComputer},
        {"launchapp2", XKB_KEY_XF86Calculator},
        {"sleep", XKB_KEY_XF86Sleep},
        {"kana", XKB_KEY_Hiragana_Katakana},
        {"hangul", XKB_KEY_Hangul},
        {"hanguel", XKB_KEY_Hangul},
        {"hanja", XKB_KEY_Hangul_Hanja},
        {"kanji", XKB_KEY_Kanji},
        {"junja", XKB_KEY_Hangul_Jeonja},
        {"convert", XKB_KEY_Henkan},
        {"nonconvert", XKB_KEY_Muhenkan},
        {"modechange", XKB_KEY_Mode_switch},
        {"<65307>", XKB_KEY_Escape},
        {"<269025044>", XKB_KEY_XF86AudioPlay},
        {"<97>", XKB_KEY_a},
        // The locks last: they stay toggled on, and the keypad names above assume Num Lock off.
        {"capslock", XKB_KEY_Caps_Lock},
        {"numlock", XKB_KEY_Num_Lock},
    };
    for (int n = 24; n >= 1; --n) {
        cases.insert(cases.begin(), Case{"f" + std::to_string(n), static_cast<xkb_keysym_t>(XKB_KEY_F1 + n - 1)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        const auto all = tap(c.name);
        const auto keys = main_keys(all, c.keysym);
        ASSERT_EQ(keys.size(), 2u) << describe(all);
        EXPECT_EQ(keys[0].kind, Kind::KeyPress);
        EXPECT_EQ(keys[1].kind, Kind::KeyRelease);
        EXPECT_EQ(keys[0].keysym, c.keysym);
        EXPECT_EQ(keys[1].keysym, c.keysym);
    }
    // Both locks were tapped once, and nothing else stayed on.
    EXPECT_EQ(observer->pointer_mask() & 0xff, LOCK_MASK | NUM_LOCK_MASK);
    EXPECT_EQ(observer->keys_down(), std::vector<std::uint8_t>{});
}

// Characters on the US keymap, with and without Shift, and ones it lacks, under each lock state: the
// receiver gets the character on the press and on the release, and the locks stay as they were.
TEST_F(X11Synthesis, CharactersArriveAsThemselvesWhateverTheLocks) {
    const std::vector<std::string> characters = {"a", "Z", "1", "!", "@", "~", "`", "?", "<",
                                                 ">", "{", " ", "é", "É", "€", "ж", "ß", "😀"};
    struct Locks {
        const char* name;
        std::vector<const char*> taps;
        std::uint16_t mask;
    };
    const Locks lock_states[] = {{"no lock", {}, 0},
                                 {"Caps Lock", {"capslock"}, LOCK_MASK},
                                 {"Caps Lock and Num Lock", {"numlock"}, LOCK_MASK | NUM_LOCK_MASK}};
    for (const Locks& locks : lock_states) {
        for (const char* key : locks.taps) {
            tap(key);
        }
        ASSERT_EQ(observer->pointer_mask() & 0xff, locks.mask);
        for (const std::string& character : characters) {
            SCOPED_TRACE(std::string(locks.name) + ", \"" + character + "\"");
            const auto keys = main_keys(tap(character), XKB_KEY_NoSymbol);
            ASSERT_EQ(keys.size(), 2u) << describe(keys);
            EXPECT_EQ(keys[0].kind, Kind::KeyPress);
            EXPECT_EQ(keys[0].text, character);
            EXPECT_EQ(keys[1].kind, Kind::KeyRelease);
            EXPECT_EQ(keys[1].text, character);
            EXPECT_EQ(observer->pointer_mask() & 0xff, locks.mask);
        }
    }
    // Numbered keypad keys type digits with Num Lock on and off.
    for (const bool num_lock : {true, false}) {
        SCOPED_TRACE(num_lock ? "Num Lock on" : "Num Lock off");
        const auto keys = main_keys(tap("num7"), XKB_KEY_KP_7);
        ASSERT_EQ(keys.size(), 2u) << describe(keys);
        EXPECT_EQ(keys[0].text, "7");
        tap("numlock");
    }
}

// What a recorded Shift+a replays as: modifiers held through the synthesizer apply to the keys typed
// meanwhile and are not pressed again around them.
TEST_F(X11Synthesis, HeldModifiersApplyToTheKeysTyped) {
    struct Case {
        const char* modifier;
        const char* key;
        xkb_keysym_t keysym;
        std::uint16_t state;
    };
    const Case cases[] = {{"shift", "a", XKB_KEY_A, SHIFT_MASK},
                          {"shift", "A", XKB_KEY_A, SHIFT_MASK},
                          {"shiftright", "!", XKB_KEY_exclam, SHIFT_MASK},
                          {"ctrl", "c", XKB_KEY_c, CONTROL_MASK},
                          {"alt", "tab", XKB_KEY_Tab, XCB_MOD_MASK_1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modifier) + " + " + c.key);
        synth->key_down(c.modifier);
        synth->key_down(c.key);
        synth->key_up(c.key);
        synth->key_up(c.modifier);
        const auto keys = of_kind(observed(), {Kind::KeyPress, Kind::KeyRelease});
        ASSERT_EQ(keys.size(), 4u) << describe(keys);
        EXPECT_EQ(keys[1].kind, Kind::KeyPress);
        EXPECT_EQ(keys[1].keysym, c.keysym);
        EXPECT_EQ(keys[1].state & 0xff, c.state);
        EXPECT_EQ(keys[2].kind, Kind::KeyRelease);
        EXPECT_EQ(keys[2].keysym, c.keysym);
        expect_nothing_held();
    }
}

TEST_F(X11Synthesis, AKeymapMissingACharacterLendsAKeycodeAndGetsItBack) {
    // A repeated character reuses the lent keycode: the keymap changes for the first only.
    for (int i = 0; i < 3; ++i) {
        synth->key_down("é");
        synth->key_up("é");
        const auto events = observed();
        EXPECT_EQ(of_kind(events, {Kind::KeymapChange}).empty(), i > 0) << describe(events);
        const auto keys = main_keys(events, XKB_KEY_NoSymbol);
        ASSERT_EQ(keys.size(), 2u) << describe(keys);
        EXPECT_EQ(keys[0].text, "é");
        EXPECT_EQ(keys[1].text, "é");
    }
    EXPECT_NE(observer->keyboard_mapping(), initial_mapping);
    // Restored by the first request once the receivers have had time for the release.
    std::this_thread::sleep_for(AFTER_SETTLE);
    synth->move_to(100, 100);
    synth->size();
    EXPECT_EQ(observer->keyboard_mapping(), initial_mapping);

    // Two missing characters held at once get a keycode each, and both come back.
    synth->key_down("€");
    synth->key_down("ж");
    synth->key_up("€");
    synth->key_up("ж");
    const auto keys = main_keys(observed(), XKB_KEY_NoSymbol);
    ASSERT_EQ(keys.size(), 4u) << describe(keys);
    EXPECT_EQ(keys[0].text, "€");
    EXPECT_EQ(keys[1].text, "ж");
    EXPECT_NE(keys[0].detail, keys[1].detail);
    EXPECT_EQ(keys[2].detail, keys[0].detail);
    EXPECT_EQ(keys[3].detail, keys[1].detail);
    std::this_thread::sleep_for(AFTER_SETTLE);
    synth->key_down("a");
    synth->key_up("a");
    synth->size();
    EXPECT_EQ(observer->keyboard_mapping(), initial_mapping);
}

// Characters the keymap lacks, typed as a person would: repeated and alternating, with pauses around the
// synthesizer's settle time, when a lent keycode falls due for its restore just as it is needed again.
TEST_F(X11Synthesis, MissingCharactersTypedWithPausesAllArrive) {
    const std::vector<std::string> typed = {"é", "é", "€", "€", "é", "€", "é", "é", "é", "€",
                                            "€", "é", "€", "é", "é", "€", "€", "€", "é", "é"};
    const std::chrono::milliseconds pauses[] = {30ms, 35ms, 45ms, 60ms, 80ms, 100ms};
    // The observer reads each key as it comes, as a receiver does, with the keymap of that moment.
    std::vector<ObservedEvent> keys;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        synth->key_down(typed[i]);
        synth->key_up(typed[i]);
        const auto arrived = main_keys(observed(), XKB_KEY_NoSymbol);
        keys.insert(keys.end(), arrived.begin(), arrived.end());
        std::this_thread::sleep_for(pauses[i % std::size(pauses)]);
    }
    std::vector<std::string> arrived;
    for (const ObservedEvent& key : keys) {
        if (key.kind == Kind::KeyPress) {
            arrived.push_back(key.text);
        }
    }
    EXPECT_EQ(arrived, typed) << describe(keys);
    EXPECT_EQ(observer->keys_down(), std::vector<std::uint8_t>{});
    // Still given back once the last has settled.
    std::this_thread::sleep_for(AFTER_SETTLE);
    synth->move_to(100, 100);
    synth->size();
    EXPECT_EQ(observer->keyboard_mapping(), initial_mapping);
}

TEST_F(X11Synthesis, UnknownKeyNamesAreRefusedWithTheirName) {
    // Names come from macro files: the message shows them as the file checks do, short and with hidden
    // characters escaped, so that a megabyte name cannot freeze the window's box and a NUL cannot end it.
    std::vector<std::string> names = {"Enter", "Shift", "F1",   "foo", "",     "Key.enter", "<0>",
                                      "<abc>", "<>",    "<-5>", "ab",  "\x01", "\xff",      "<99999999999>"};
    names.push_back(std::string("a\0", 2));
    names.push_back(std::string(1'000'000, 'k'));
    for (const std::string& name : names) {
        SCOPED_TRACE("\"" + message_value(name) + "\"");
        for (const bool down : {true, false}) {
            try {
                down ? synth->key_down(name) : synth->key_up(name);
                ADD_FAILURE() << "accepted";
            } catch (const FailsafeError&) {
                ADD_FAILURE() << "failsafe instead of an unknown name";
            } catch (const PlatformError& error) {
                const std::string message = error.what();
                EXPECT_NE(message.find("\"" + message_value(name) + "\""), std::string::npos) << message;
                EXPECT_LT(message.size(), 500u);
            }
        }
    }
    EXPECT_EQ(observed().size(), 0u);
}

// --- failsafe --------------------------------------------------------------------------------------------

TEST_F(X11Synthesis, FailsafeRefusesEveryRequestWithThePointerInTheCorner) {
    const std::vector<std::pair<const char*, std::function<void()>>> requests = {
        {"move_to", [&] { synth->move_to(300, 300); }},
        {"mouse_down", [&] { synth->mouse_down(300, 300, "left"); }},
        {"mouse_up", [&] { synth->mouse_up(300, 300, "left"); }},
        {"scroll_vertical", [&] { synth->scroll_vertical(2); }},
        {"scroll_vertical 0", [&] { synth->scroll_vertical(0); }},
        {"scroll_horizontal", [&] { synth->scroll_horizontal(-2); }},
        {"key_down", [&] { synth->key_down("a"); }},
        {"key_up", [&] { synth->key_up("a"); }},
        {"key_down of a missing keysym", [&] { synth->key_down("€"); }},
    };
    synth->set_failsafe(true);
    observer->warp_pointer(0, 0);
    for (const auto& [name, request] : requests) {
        SCOPED_TRACE(name);
        try {
            request();
            ADD_FAILURE() << "not refused";
        } catch (const FailsafeError& error) {
            EXPECT_NE(std::string(error.what()).find("failsafe"), std::string::npos);
        }
        EXPECT_EQ(observed().size(), 0u);
        EXPECT_EQ(observer->pointer_position(), (std::pair{0, 0}));
        EXPECT_EQ(observer->keyboard_mapping(), initial_mapping);
    }
    EXPECT_EQ(synth->size(), (std::pair<std::int64_t, std::int64_t>{1280, 1024})) << "size is not refused";

    // Off an edge of the corner, or with the failsafe off, the same requests go through.
    for (const auto& [x, y, failsafe] : {std::tuple{0, 1, true}, std::tuple{1, 0, true}, std::tuple{0, 0, false}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        synth->set_failsafe(failsafe);
        observer->warp_pointer(x, y);
        synth->key_down("a");
        synth->key_up("a");
        EXPECT_EQ(main_keys(observed(), XKB_KEY_a).size(), 2u);
    }

    // A macro's own move into the corner trips it too.
    observer->warp_pointer(300, 300);
    synth->set_failsafe(true);
    synth->move_to(0, 0);
    EXPECT_THROW(synth->move_to(5, 5), FailsafeError);
    expect_nothing_held();
}

TEST_F(X11Synthesis, ThePauseFollowsEveryActionAndMustBeAFiniteNumberOfSeconds) {
    synth->set_pause(0.05);
    const auto start = std::chrono::steady_clock::now();
    synth->move_to(10, 10);
    synth->key_down("a");
    synth->key_up("a");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    for (const double bad : {-0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(synth->set_pause(bad), PlatformError) << bad;
    }
    // A day's pause, then none: the move returns at once, or the day outlasts the test's timeout.
    synth->set_pause(24 * 3600);
    synth->set_pause(0);
    synth->move_to(20, 20);
    synth->size(); // a round trip: the server has carried out the move
    EXPECT_EQ(observer->pointer_position(), (std::pair{20, 20}));
}

// --- leaving nothing behind ------------------------------------------------------------------------------

TEST_F(X11Synthesis, DestroyingReleasesEverythingHeldAndRestoresTheKeymap) {
    const std::vector<std::pair<const char*, std::function<void()>>> endings = {
        {"destroyed mid-press", [] {}},
        {"after an unknown name", [&] { EXPECT_THROW(synth->key_down("nonsense"), PlatformError); }},
        {"after a failsafe refusal",
         [&] {
             synth->set_failsafe(true);
             observer->warp_pointer(0, 0);
             EXPECT_THROW(synth->key_up("€"), FailsafeError);
         }},
    };
    for (const auto& [name, ending] : endings) {
        SCOPED_TRACE(name);
        observer->warp_pointer(640, 512);
        synth = x11::make_input_synthesizer();
        synth->key_down("shift");
        synth->key_down("ctrlright");
        synth->key_down("q");
        synth->key_down("€");
        synth->key_down("capslock");
        synth->mouse_down(200, 200, "left");
        synth->mouse_down(200, 200, "right");
        synth->mouse_down(200, 200, "back");
        synth->size();
        EXPECT_EQ(observer->keys_down().size(), 5u);
        EXPECT_NE(observer->pointer_mask() & BUTTONS_MASK, 0);
        ending();
        observer->take();
        synth.reset();
        expect_nothing_held();
        // The core state has no bit for a side button: its release is seen as an event.
        const auto released = of_kind(observer->take(), {Kind::ButtonRelease});
        EXPECT_TRUE(std::any_of(released.begin(), released.end(), [](const ObservedEvent& e) { return e.detail == 8; }))
            << describe(released);
        EXPECT_EQ(observer->keyboard_mapping(), initial_mapping);
        // Caps Lock was pressed and never released: releasing it leaves the lock on, as a user's would.
        if ((observer->pointer_mask() & LOCK_MASK) != 0) {
            auto plain = x11::make_input_synthesizer();
            plain->key_down("capslock");
            plain->key_up("capslock");
        }
    }
}

// --- screen size -----------------------------------------------------------------------------------------

TEST_F(X11Synthesis, SizeIsThePrimaryMonitorsAndMonitorsListsThemAll) {
    EXPECT_EQ(synth->size(), (std::pair<std::int64_t, std::int64_t>{1280, 1024}));
    const MonitorLayout before = synth->monitors();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(std::tie(before[0].x, before[0].y, before[0].width, before[0].height), std::make_tuple(0, 0, 1280, 1024));

    // Two more monitors, the second of them primary: it is the one, not the screen nor the first added.
    test::add_monitor(observer->connection(), observer->root(), {.name = "KORVEL-LEFT", .width = 400, .height = 300});
    test::add_monitor(observer->connection(), observer->root(),
                      {.name = "KORVEL-RIGHT", .x = 640, .width = 640, .height = 480, .primary = true});
    EXPECT_EQ(synth->size(), (std::pair<std::int64_t, std::int64_t>{640, 480}));

    // Every monitor, in physical pixels, with the primary flag where the server has it.
    MonitorLayout after = synth->monitors();
    ASSERT_EQ(after.size(), 3u);
    std::sort(after.begin(), after.end(), [](const Monitor& a, const Monitor& b) { return a.width < b.width; });
    EXPECT_EQ(after[0], (Monitor{0, 0, 400, 300, 1.0, false}));
    EXPECT_EQ(after[1], (Monitor{640, 0, 640, 480, 1.0, true}));
    EXPECT_EQ(after[2], (Monitor{0, 0, 1280, 1024, 1.0, false}));
}

// --- threads ---------------------------------------------------------------------------------------------

TEST_F(X11Synthesis, MadeOnOneThreadAndUsedOnAnother) {
    std::thread player([&] {
        synth->move_to(321, 123);
        synth->key_down("K");
        synth->key_up("K");
    });
    player.join();
    const auto events = observed();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].kind, Kind::Motion);
    EXPECT_EQ(events[0].x, 321);
    const auto keys = main_keys(events, XKB_KEY_K);
    ASSERT_EQ(keys.size(), 2u) << describe(keys);
    EXPECT_EQ(keys[0].text, "K");
}

// --- the names that recorded keys replay as -------------------------------------------------------------

// Every key text of the recorder's table, through the player's key map, names the key it was recorded from.

TEST(X11SynthesisKeyNames, EveryKeyTextTheRecorderWritesHasAName) {
    std::vector<std::pair<std::string, xkb_keysym_t>> recorded = {
        {"Key.alt", XKB_KEY_Alt_L},
        {"Key.alt_l", XKB_KEY_Alt_L},
        {"Key.alt_r", XKB_KEY_Alt_R},
        {"Key.alt_gr", XKB_KEY_ISO_Level3_Shift},
        {"Key.ctrl", XKB_KEY_Control_L},
        {"Key.ctrl_l", XKB_KEY_Control_L},
        {"Key.ctrl_r", XKB_KEY_Control_R},
        {"Key.shift", XKB_KEY_Shift_L},
        {"Key.shift_l", XKB_KEY_Shift_L},
        {"Key.shift_r", XKB_KEY_Shift_R},
        {"Key.cmd", XKB_KEY_Super_L},
        {"Key.cmd_r", XKB_KEY_Super_R},
        {"Key.enter", XKB_KEY_Return},
        {"Key.esc", XKB_KEY_Escape},
        {"Key.tab", XKB_KEY_Tab},
        {"Key.backspace", XKB_KEY_BackSpace},
        {"Key.space", XKB_KEY_space},
        {"Key.delete", XKB_KEY_Delete},
        {"Key.insert", XKB_KEY_Insert},
        {"Key.home", XKB_KEY_Home},
        {"Key.end", XKB_KEY_End},
        {"Key.page_up", XKB_KEY_Prior},
        {"Key.page_down", XKB_KEY_Next},
        {"Key.left", XKB_KEY_Left},
        {"Key.up", XKB_KEY_Up},
        {"Key.right", XKB_KEY_Right},
        {"Key.down", XKB_KEY_Down},
        {"Key.caps_lock", XKB_KEY_Caps_Lock},
        {"Key.num_lock", XKB_KEY_Num_Lock},
        {"Key.scroll_lock", XKB_KEY_Scroll_Lock},
        {"Key.pause", XKB_KEY_Pause},
        {"Key.print_screen", XKB_KEY_Print},
        {"Key.menu", XKB_KEY_Menu},
        {"Key.media_play_pause", XKB_KEY_XF86AudioPlay},
        {"Key.media_stop", XKB_KEY_XF86AudioStop},
        {"Key.media_previous", XKB_KEY_XF86AudioPrev},
        {"Key.media_next", XKB_KEY_XF86AudioNext},
        {"Key.media_volume_mute", XKB_KEY_XF86AudioMute},
        {"Key.media_volume_down", XKB_KEY_XF86AudioLowerVolume},
        {"Key.media_volume_up", XKB_KEY_XF86AudioRaiseVolume},
    };
    for (int n = 1; n <= 24; ++n) {
        recorded.emplace_back("Key.f" + std::to_string(n), XKB_KEY_F1 + static_cast<xkb_keysym_t>(n - 1));
    }
    for (const auto& [text, keysym] : recorded) {
        const std::string name = map_key_for_automation(text);
        const auto named = x11::keysym_for_key_name(name);
        ASSERT_TRUE(named.has_value()) << text << " -> " << name;
        EXPECT_EQ(named->keysym, keysym) << text << " -> " << name;
    }
    EXPECT_EQ(x11::keysym_for_key_name("altgr")->fallback, XKB_KEY_Mode_switch);
}

// --- servers that are missing, lacking or going away ---------------------------------------------------

// Another Xvfb with options of the test's choosing. DISPLAY names it while it lives.
class OtherServer {
public:
    explicit OtherServer(const std::vector<std::string>& options)
        : _server(options), _previous_display(std::getenv("DISPLAY")) {
        ::setenv("DISPLAY", _server.display().c_str(), 1);
    }
    OtherServer(const OtherServer&) = delete;
    OtherServer& operator=(const OtherServer&) = delete;
    ~OtherServer() { ::setenv("DISPLAY", _previous_display.c_str(), 1); }
    void stop() { _server.kill(); }

private:
    test::XvfbServer _server;
    std::string _previous_display;
};

TEST(X11SynthesisServer, NoDisplayIsAClearError) {
    const std::string display = std::getenv("DISPLAY");
    for (const char* bad : {":4711", ""}) {
        SCOPED_TRACE(bad);
        ::setenv("DISPLAY", bad, 1);
        try {
            x11::make_input_synthesizer();
            ADD_FAILURE() << "made one";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("X display"), std::string::npos) << error.what();
        }
    }
    ::setenv("DISPLAY", display.c_str(), 1);
}

TEST(X11SynthesisServer, AServerWithoutXtestIsAClearError) {
    OtherServer server({"-extension", "XTEST"});
    try {
        x11::make_input_synthesizer();
        ADD_FAILURE() << "made one";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find("XTEST"), std::string::npos) << error.what();
    }
}

TEST(X11SynthesisServer, WithoutMonitorInformationTheSizeIsTheRootWindows) {
    OtherServer server({"-extension", "RANDR", "-screen", "0", "800x600x24"});
    EXPECT_EQ(x11::make_input_synthesizer()->size(), (std::pair<std::int64_t, std::int64_t>{800, 600}));
}

TEST(X11SynthesisServer, AServerGoingAwayIsAnErrorNotACrash) {
    OtherServer server({});
    auto synth = x11::make_input_synthesizer();
    synth->key_down("shift");
    synth->key_down("€");
    synth->mouse_down(10, 10, "left");
    server.stop();
    const std::vector<std::pair<const char*, std::function<void()>>> requests = {
        {"move_to", [&] { synth->move_to(300, 300); }},
        {"mouse_up", [&] { synth->mouse_up(300, 300, "left"); }},
        {"scroll_vertical", [&] { synth->scroll_vertical(2); }},
        {"key_up", [&] { synth->key_up("shift"); }},
        {"key_down", [&] { synth->key_down("é"); }},
        {"size", [&] { synth->size(); }},
    };
    for (const bool failsafe : {false, true}) {
        synth->set_failsafe(failsafe);
        for (const auto& [name, request] : requests) {
            SCOPED_TRACE(std::string(name) + (failsafe ? " with the failsafe" : ""));
            EXPECT_THROW(request(), PlatformError);
        }
    }
    synth.reset();
}

} // namespace
} // namespace korvel::platform
