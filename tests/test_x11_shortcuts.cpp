// SPDX-License-Identifier: GPL-3.0-or-later
// Shortcuts of the user's choosing on the real X11 backend under a private Xvfb, with keys that another client
// injects through XTest as a user's keyboard would: the hotkey listener fires a combination and neither its key
// alone nor the key it replaced, the recorder leaves the combination out of a take, and the synthesizer tells
// which modifiers are held.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "app/engine/hotkeys.h"
#include "app/engine/recorder.h"
#include "tests/x11/xtest_injector.h"
#include "tests/x11/xvfb_environment.h"

namespace korvel {
namespace {

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

using namespace std::chrono_literals;
using platform::Modifier;
using platform::Modifiers;
using platform::Shortcut;

// Far more than any of these waits takes; reached only when something is wrong.
constexpr auto LIMIT = 60s;

// Another program (the user's keyboard) pressing and releasing keys.
class User {
public:
    void key(xcb_keysym_t keysym, bool press) {
        const xcb_keycode_t keycode = _input.keycode_of(keysym);
        ASSERT_NE(keycode, 0) << "no keycode for keysym " << keysym;
        _input.fake(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode);
        _input.sync();
    }
    void tap(xcb_keysym_t keysym) {
        key(keysym, true);
        key(keysym, false);
    }
    // Holds the modifiers, taps the key, lets go in reverse.
    void combination(const std::vector<xcb_keysym_t>& modifiers, xcb_keysym_t keysym) {
        for (const xcb_keysym_t modifier : modifiers) {
            key(modifier, true);
        }
        tap(keysym);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            key(*it, false);
        }
    }

private:
    test::XTestInjector _input;
};

// How often each action fired.
class Actions {
public:
    std::function<void()> count(const std::string& name) {
        return [this, name] {
            std::lock_guard lock(_mutex);
            ++_fired[name];
            _changed.notify_all();
        };
    }
    // Waits until the action has fired `times` times in all; keys reach the listener in order, so every key
    // pressed before has been judged by then.
    bool wait_for(const std::string& name, int times) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, LIMIT, [&] { return _fired[name] >= times; });
    }
    std::map<std::string, int> fired() {
        std::lock_guard lock(_mutex);
        return _fired;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::map<std::string, int> _fired;
};

// Play moved from F9 to Ctrl+Alt+P, stop to Ctrl+F12, pause on Shift+5 (the key that types "%").
TEST(X11Shortcuts, ACombinationFiresAndNeitherItsKeyAloneNorTheOldKeyDo) {
    ShortcutSet shortcuts = default_shortcuts();
    shortcuts.play = {"p", {Modifier::Ctrl, Modifier::Alt}};
    shortcuts.stop = {"Key.f12", {Modifier::Ctrl}};
    shortcuts.pause = Shortcut{"5", {Modifier::Shift}};
    Actions actions;
    GlobalHotkeys hotkeys(platform::native_platform(), shortcuts, actions.count("record"), actions.count("play"),
                          actions.count("stop"), actions.count("emergency stop"), actions.count("pause"));
    hotkeys.start();
    User user;

    user.tap(XKB_KEY_p);
    user.tap(XKB_KEY_F9);
    user.tap(XKB_KEY_F10);
    user.combination({XKB_KEY_Control_L}, XKB_KEY_p);                                 // some of its modifiers
    user.combination({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L}, XKB_KEY_p); // more than its modifiers
    user.combination({XKB_KEY_Control_L, XKB_KEY_Alt_L}, XKB_KEY_p);                  // fires
    user.combination({XKB_KEY_Alt_L, XKB_KEY_Control_R}, XKB_KEY_p);                  // fires: either side
    user.tap(XKB_KEY_5);
    user.combination({XKB_KEY_Shift_L}, XKB_KEY_5); // fires
    user.tap(XKB_KEY_F12);
    user.combination({XKB_KEY_Shift_L, XKB_KEY_Control_L, XKB_KEY_Super_L}, XKB_KEY_F12); // fires: a stop
    user.tap(XKB_KEY_F8); // the last key: once it has fired, every earlier one has been judged
    ASSERT_TRUE(actions.wait_for("record", 1));
    EXPECT_EQ(actions.fired(), (std::map<std::string, int>{{"record", 1}, {"play", 2}, {"pause", 1}, {"stop", 1}}));

    // Rebound while listening: F9 plays again, the combination no longer does.
    hotkeys.rebind(default_shortcuts());
    user.combination({XKB_KEY_Control_L, XKB_KEY_Alt_L}, XKB_KEY_p);
    user.tap(XKB_KEY_F9);
    ASSERT_TRUE(actions.wait_for("play", 3));
    user.tap(XKB_KEY_F8);
    ASSERT_TRUE(actions.wait_for("record", 2));
    EXPECT_EQ(actions.fired(), (std::map<std::string, int>{{"record", 2}, {"play", 3}, {"pause", 1}, {"stop", 1}}));
}

// Thumb buttons as shortcuts: pause on the back button, play on Ctrl with the forward button. The forward button
// alone fires nothing, and a back click that Korvel's own synthesizer sends does not pause.
TEST(X11Shortcuts, ThumbButtonsFireAsShortcutsButNotWhenKorvelSendsThem) {
    ShortcutSet shortcuts = default_shortcuts();
    shortcuts.pause = Shortcut{"Button.back"};
    shortcuts.play = Shortcut{"Button.forward", {Modifier::Ctrl}};
    Actions actions;
    GlobalHotkeys hotkeys(platform::native_platform(), shortcuts, actions.count("record"), actions.count("play"),
                          actions.count("stop"), actions.count("emergency stop"), actions.count("pause"));
    hotkeys.start();
    test::XTestInjector mouse;
    User user;
    const auto click = [&](std::uint8_t button) {
        mouse.fake(XCB_BUTTON_PRESS, button);
        mouse.fake(XCB_BUTTON_RELEASE, button);
        mouse.sync();
    };

    click(8);                          // pause
    click(9);                          // nothing: play needs Ctrl
    user.key(XKB_KEY_Control_L, true); // Ctrl with the forward button: play
    click(9);
    user.key(XKB_KEY_Control_L, false);
    click(1); // an ordinary click: nothing
    {
        const auto synthesizer = platform::native_platform().input_synthesizer();
        ASSERT_NE(synthesizer, nullptr);
        synthesizer->mouse_down(200, 200, "back");
        synthesizer->mouse_up(200, 200, "back");
    }
    user.tap(XKB_KEY_F8); // the last: once it has fired, everything before has been judged
    ASSERT_TRUE(actions.wait_for("record", 1));
    EXPECT_EQ(actions.fired(), (std::map<std::string, int>{{"record", 1}, {"play", 1}, {"pause", 1}}));
}

// What a playback started by a combination waits for: the modifiers as the server has them now, by whoever
// holds them, and none of the locks.
TEST(X11Shortcuts, TheSynthesizerTellsTheModifiersHeld) {
    const auto synthesizer = platform::native_platform().input_synthesizer();
    User user;
    EXPECT_EQ(synthesizer->held_modifiers(), Modifiers{});
    struct Case {
        const char* label;
        std::vector<xcb_keysym_t> keys;
        Modifiers held;
    };
    const Case cases[] = {
        {"Ctrl+Alt", {XKB_KEY_Control_L, XKB_KEY_Alt_L}, {Modifier::Ctrl, Modifier::Alt}},
        {"right Shift and Super", {XKB_KEY_Shift_R, XKB_KEY_Super_L}, {Modifier::Shift, Modifier::Super}},
        {"right Ctrl", {XKB_KEY_Control_R}, {Modifier::Ctrl}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const xcb_keysym_t key : c.keys) {
            user.key(key, true);
        }
        EXPECT_EQ(synthesizer->held_modifiers(), c.held);
        for (const xcb_keysym_t key : c.keys) {
            user.key(key, false);
        }
        EXPECT_EQ(synthesizer->held_modifiers(), Modifiers{});
    }
    // A lock is on, not held; a modifier this synthesizer holds counts like the user's.
    user.tap(XKB_KEY_Caps_Lock);
    user.tap(XKB_KEY_Num_Lock);
    synthesizer->key_down("shift");
    EXPECT_EQ(synthesizer->held_modifiers(), Modifiers{Modifier::Shift});
    synthesizer->key_up("shift");
    user.tap(XKB_KEY_Caps_Lock);
    user.tap(XKB_KEY_Num_Lock);
    EXPECT_EQ(synthesizer->held_modifiers(), Modifiers{});
}

// A shortcut names a key by the text it reports alone; the keyboard listener gives that text with every key,
// whatever the modifiers held make of its own text.
TEST(X11Shortcuts, TheKeyboardListenerTellsEachKeysTextAlone) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> presses;
    platform::KeyboardCallbacks callbacks;
    callbacks.on_press = [&](const platform::KeyReport& key) {
        std::lock_guard lock(mutex);
        if (!platform::is_modifier_key(key.text)) {
            presses.push_back(key.text + " alone " + key.alone);
            changed.notify_all();
        }
    };
    const auto listener = platform::native_platform().keyboard_listener(std::move(callbacks));
    listener->start();
    User user;
    user.combination({XKB_KEY_Shift_L}, XKB_KEY_5);
    user.combination({XKB_KEY_Shift_L}, XKB_KEY_p);
    user.combination({XKB_KEY_Control_L, XKB_KEY_Alt_L}, XKB_KEY_r);
    user.combination({XKB_KEY_Control_L, XKB_KEY_Shift_L}, XKB_KEY_F5);
    user.combination({XKB_KEY_Shift_L}, XKB_KEY_Tab);
    user.tap(XKB_KEY_Caps_Lock);
    user.tap(XKB_KEY_q);
    user.tap(XKB_KEY_Caps_Lock);
    const std::vector<std::string> expected = {"% alone 5",
                                               "P alone p",
                                               "r alone r",
                                               "Key.f5 alone Key.f5",
                                               "Key.tab alone Key.tab",
                                               "Key.caps_lock alone Key.caps_lock",
                                               "Q alone q",
                                               "Key.caps_lock alone Key.caps_lock"};
    std::unique_lock lock(mutex);
    changed.wait_for(lock, LIMIT, [&] { return presses.size() >= expected.size(); });
    EXPECT_EQ(presses, expected);
}

// Counts the events the recorder publishes.
class Published {
public:
    EventCallback callback() {
        return [this](const MacroEvent&) {
            std::lock_guard lock(_mutex);
            ++_count;
            _changed.notify_all();
        };
    }
    bool wait_for(int count) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, LIMIT, [&] { return _count >= count; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _count = 0;
};

// A take started and ended with Ctrl+Alt+R holds only what came in between: not the releases of the keys that
// started it, nor the keys of the combination that ended it.
TEST(X11Shortcuts, ATakeHoldsNoneOfTheCombinationThatStartedAndEndedIt) {
    ShortcutSet shortcuts = default_shortcuts();
    shortcuts.record = {"r", {Modifier::Ctrl, Modifier::Alt}};
    Published published;
    MacroRecorder recorder(platform::native_platform(),
                           {.record_keyboard = true, .record_mouse_movement = false, .shortcuts = shortcuts},
                           published.callback());
    User user;
    user.key(XKB_KEY_Control_L, true);
    user.key(XKB_KEY_Alt_L, true);
    user.key(XKB_KEY_r, true);
    recorder.start(); // as the shortcut starts it, with its keys still down
    user.key(XKB_KEY_r, false);
    user.key(XKB_KEY_Alt_L, false);
    user.key(XKB_KEY_Control_L, false);
    user.tap(XKB_KEY_a);
    user.combination({XKB_KEY_Shift_L}, XKB_KEY_r); // "R": the key without the combination's modifiers
    user.key(XKB_KEY_Control_L, true);
    user.key(XKB_KEY_Alt_L, true);
    ASSERT_TRUE(published.wait_for(8)) << "a, Shift and R, then Ctrl and Alt";
    user.key(XKB_KEY_r, true);
    const std::vector<MacroEvent> events = recorder.stop(); // as the shortcut ends it, with its keys still down
    user.key(XKB_KEY_r, false);
    user.key(XKB_KEY_Alt_L, false);
    user.key(XKB_KEY_Control_L, false);

    std::vector<std::string> keys;
    for (const MacroEvent& event : events) {
        keys.push_back((event["type"] == "key_press" ? "+" : "-") + event["key"].get<std::string>());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"+a", "-a", "+Key.shift", "+R", "-R", "-Key.shift"}));
}

// A thumb button bound to an action stays out of a take; the other one is recorded.
TEST(X11Shortcuts, ABoundThumbButtonIsNeverRecorded) {
    ShortcutSet shortcuts = default_shortcuts();
    shortcuts.pause = Shortcut{"Button.back"};
    Published published;
    MacroRecorder recorder(platform::native_platform(), {.record_mouse_movement = false, .shortcuts = shortcuts},
                           published.callback());
    recorder.start();
    test::XTestInjector mouse;
    for (const std::uint8_t button : {8, 9, 8}) {
        mouse.fake(XCB_BUTTON_PRESS, button);
        mouse.fake(XCB_BUTTON_RELEASE, button);
    }
    mouse.fake(XCB_BUTTON_PRESS, 1);
    mouse.fake(XCB_BUTTON_RELEASE, 1);
    mouse.sync();
    ASSERT_TRUE(published.wait_for(4)) << "the forward click and the left click";
    std::vector<std::string> clicks;
    for (const MacroEvent& event : recorder.stop()) {
        clicks.push_back((event["pressed"].get<bool>() ? "+" : "-") +
                         event.value("side_button", event["button"].get<std::string>()));
    }
    EXPECT_EQ(clicks, (std::vector<std::string>{"+forward", "-forward", "+left", "-left"}));
}

} // namespace
} // namespace korvel
