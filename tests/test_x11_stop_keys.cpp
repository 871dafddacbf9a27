// SPDX-License-Identifier: GPL-3.0-or-later
// The global keys against the real player, synthesizer and hotkey listener under a private Xvfb: F10 and Esc
// that another client injects stop a playback whatever modifier it holds, and the keys a playback types itself
// never act as shortcuts. A window of the test's own, on a connection of its own, reads what the server holds.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "app/engine/hotkeys.h"
#include "app/engine/player.h"
#include "tests/x11/input_observer.h"
#include "tests/x11/xtest_injector.h"
#include "tests/x11/xvfb_environment.h"

namespace korvel {
namespace {

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

using namespace std::chrono_literals;

// Far more than any of these waits takes; reached only when something is wrong.
constexpr auto LIMIT = 60s;

MacroEvent key(std::int64_t t, const char* text, bool pressed) {
    return {{"timestamp_ms", t}, {"type", pressed ? "key_press" : "key_release"}, {"key", text}};
}

// The window's and korvel-cli's global keys: F8 and F9 counted, F10 and Esc stop the playback.
class Shortcuts {
public:
    Shortcuts()
        : _hotkeys(
              platform::native_platform(), [this] { count(_toggles); }, [this] { on_play(); },
              [this] { count(_stops, true); }, [this] { count(_emergency_stops, true); }) {
        _hotkeys.start();
    }

    // A playback that F10 and Esc stop, ending with its finish notice.
    void play(const std::vector<MacroEvent>& events) {
        auto cancel = std::make_shared<CancelEvent>();
        {
            std::lock_guard lock(_mutex);
            _notice.reset();
            _cancel = cancel;
        }
        _player.emplace(
            platform::native_platform(), create_macro("stop-keys", 1280, 1024, events), PlaybackOptions{}, nullptr,
            ProgressCallback{},
            [this](bool success, const std::string& text) {
                std::lock_guard lock(_mutex);
                _notice = {success, text};
                _changed.notify_all();
            },
            cancel);
        _player->start();
    }
    std::optional<std::pair<bool, std::string>> wait_for_finish() {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, LIMIT, [&] { return _notice.has_value(); });
        auto notice = _notice;
        lock.unlock();
        if (notice) {
            _player.reset(); // joins the thread, which has released what it held
        }
        return notice;
    }
    // Waits until F9 has fired `count` times in all; keys reach the listener in order, so every key sent
    // before that F9 has been judged by then.
    bool wait_for_plays(int count) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, LIMIT, [&] { return _plays >= count; });
    }
    // The next F9 keeps the listener's thread until release_listener(): keys that come meanwhile are judged
    // late, as on a busy machine.
    void hold_listener_in_next_play() {
        std::lock_guard lock(_mutex);
        _hold = true;
    }
    void release_listener() {
        std::lock_guard lock(_mutex);
        _hold = false;
        _changed.notify_all();
    }
    // (F8, F9, F10, Esc) fired so far.
    std::vector<int> fired() {
        std::lock_guard lock(_mutex);
        return {_toggles, _plays, _stops, _emergency_stops};
    }

private:
    void on_play() {
        std::unique_lock lock(_mutex);
        ++_plays;
        _changed.notify_all();
        _changed.wait(lock, [&] { return !_hold; });
    }
    void count(int& counter, bool stops = false) {
        std::lock_guard lock(_mutex);
        ++counter;
        if (stops) {
            _cancel->set();
        }
        _changed.notify_all();
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    int _toggles = 0;
    int _plays = 0;
    int _stops = 0;
    int _emergency_stops = 0;
    bool _hold = false;
    std::optional<std::pair<bool, std::string>> _notice;
    std::shared_ptr<CancelEvent> _cancel = std::make_shared<CancelEvent>();
    std::optional<MacroPlayer> _player; // after the fields its callbacks use, so it goes first
    GlobalHotkeys _hotkeys;
};

// Another program (xdotool, the user's keyboard) pressing a key.
void tap(test::XTestInjector& user, xcb_keysym_t keysym) {
    const xcb_keycode_t keycode = user.keycode_of(keysym);
    ASSERT_NE(keycode, 0) << "no keycode for keysym " << keysym;
    user.fake(XCB_KEY_PRESS, keycode);
    user.fake(XCB_KEY_RELEASE, keycode);
    user.sync();
}

bool wait_until(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + LIMIT;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct HeldModifier {
    const char* key;    // as a macro names it
    std::uint16_t mask; // its bit in the server's modifier state
};

struct StopKey {
    const char* label;
    xcb_keysym_t keysym;
    std::vector<int> fired; // (F8, F9, F10, Esc)
};

// A playback that holds a modifier for minutes: F8 pressed meanwhile keeps its pressed-alone rule, F10 or Esc
// ends the playback, and afterwards the server shows nothing held.
TEST(X11StopKeys, StopAPlaybackThatHoldsAModifier) {
    const HeldModifier modifiers[] = {
        {"Key.shift", 0x1}, {"Key.ctrl", 0x4}, {"Key.alt", 0x8}, {"Key.cmd", 0x40}, {"Key.alt_gr", 0x80},
    };
    const StopKey stop_keys[] = {
        {"F10", XKB_KEY_F10, {0, 0, 1, 0}},
        {"Esc", XKB_KEY_Escape, {0, 0, 0, 1}},
    };
    test::InputObserver window;
    window.warp_pointer(640, 512);
    test::XTestInjector user;
    for (const HeldModifier& modifier : modifiers) {
        for (const StopKey& stop : stop_keys) {
            SCOPED_TRACE(std::string(modifier.key) + " held, " + stop.label);
            Shortcuts shortcuts;
            shortcuts.play(
                {key(0, modifier.key, true), key(0, "a", true), key(0, "a", false), key(600000, modifier.key, false)});
            ASSERT_TRUE(wait_until([&] { return (window.pointer_mask() & modifier.mask) != 0; }))
                << "the playback holds the modifier";
            ASSERT_NO_FATAL_FAILURE(tap(user, XKB_KEY_F8));
            ASSERT_NO_FATAL_FAILURE(tap(user, stop.keysym));

            EXPECT_EQ(shortcuts.wait_for_finish(), (std::pair<bool, std::string>{false, "Playback stopped"}));
            EXPECT_EQ(shortcuts.fired(), stop.fired);
            EXPECT_EQ(window.keys_down(), std::vector<std::uint8_t>{}) << "nothing stays held";
            EXPECT_EQ(window.pointer_mask() & 0xff, 0);
        }
    }
}

std::vector<xcb_keysym_t> typed(test::InputObserver& window) {
    window.pointer_position(); // a round trip: what the playback typed has reached the window
    std::vector<xcb_keysym_t> keysyms;
    for (const test::ObservedEvent& event : window.take()) {
        if (event.kind == test::ObservedEvent::Kind::KeyPress) {
            keysyms.push_back(event.keysym);
        }
    }
    return keysyms;
}

// A macro may type any key, the global ones included (a hand-written one, or one recorded with the global
// keys passed on): the playback types them and goes on to its end. Other programs' keys still count.
TEST(X11StopKeys, KeysThePlaybackTypesAreNotShortcuts) {
    test::InputObserver window;
    window.warp_pointer(640, 512);
    test::XTestInjector user;
    Shortcuts shortcuts;
    shortcuts.play({key(0, "a", true), key(0, "a", false), key(20, "Key.esc", true), key(30, "Key.esc", false),
                    key(40, "Key.f10", true), key(50, "Key.f10", false), key(60, "Key.shift", true),
                    key(70, "Key.f10", true), key(80, "Key.f10", false), key(90, "Key.shift", false),
                    key(100, "Key.f8", true), key(110, "Key.f8", false), key(120, "Key.f9", true),
                    key(130, "Key.f9", false), key(200, "b", true), key(210, "b", false)});

    EXPECT_EQ(shortcuts.wait_for_finish(), (std::pair<bool, std::string>{true, "Playback finished"}));
    EXPECT_EQ(typed(window), (std::vector<xcb_keysym_t>{XKB_KEY_a, XKB_KEY_Escape, XKB_KEY_F10, XKB_KEY_Shift_L,
                                                        XKB_KEY_F10, XKB_KEY_F8, XKB_KEY_F9, XKB_KEY_b}));
    ASSERT_NO_FATAL_FAILURE(tap(user, XKB_KEY_F9));
    ASSERT_TRUE(shortcuts.wait_for_plays(1));
    EXPECT_EQ(shortcuts.fired(), (std::vector<int>{0, 1, 0, 0})) << "only the other program's F9 fired";
}

// The listener may judge a playback's keys after its synthesizer has gone, and the server hands a closed
// client's resource-id base to the next client: Esc typed by playbacks that have ended, one after another on
// the same base, is still theirs, and a program that connects after them gets a base whose keys count.
TEST(X11StopKeys, KeysJudgedAfterTheirPlaybackEndedAreStillItsOwn) {
    test::InputObserver window;
    window.warp_pointer(640, 512);
    test::XTestInjector user;
    Shortcuts shortcuts;
    shortcuts.hold_listener_in_next_play();
    ASSERT_NO_FATAL_FAILURE(tap(user, XKB_KEY_F9));
    ASSERT_TRUE(shortcuts.wait_for_plays(1));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        shortcuts.play({key(0, "Key.esc", true), key(0, "Key.esc", false)});
        ASSERT_EQ(shortcuts.wait_for_finish(), (std::pair<bool, std::string>{true, "Playback finished"}));
    }
    shortcuts.release_listener();
    test::XTestInjector newcomer; // most likely on the base the playbacks' synthesizers had
    ASSERT_NO_FATAL_FAILURE(tap(newcomer, XKB_KEY_F9));
    ASSERT_TRUE(shortcuts.wait_for_plays(2)) << "the newcomer's F9 counts";
    EXPECT_EQ(shortcuts.fired(), (std::vector<int>{0, 2, 0, 0})) << "no Esc of the playbacks fired";

    // And a playback that holds Ctrl is stopped by another program's Esc.
    shortcuts.play({key(0, "Key.ctrl", true), key(600000, "Key.ctrl", false)});
    ASSERT_TRUE(wait_until([&] { return (window.pointer_mask() & 0x4) != 0; })) << "the playback holds Ctrl";
    ASSERT_NO_FATAL_FAILURE(tap(user, XKB_KEY_Escape));
    EXPECT_EQ(shortcuts.wait_for_finish(), (std::pair<bool, std::string>{false, "Playback stopped"}));
    EXPECT_EQ(window.keys_down(), std::vector<std::uint8_t>{});
}

} // namespace
} // namespace korvel
