// SPDX-License-Identifier: GPL-3.0-or-later
// GlobalHotkeys over the fake hotkey listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "app/document/macro_schema.h"
#include "app/engine/hotkeys.h"
#include "app/engine/player.h"
#include "app/platform/fake/fake_platform.h"

namespace korvel {
namespace {

using platform::HotkeyKey;
using platform::Modifiers;
using platform::fake::FakePlatform;

TEST(GlobalHotkeys, EachKeyRunsItsFunctionUntilTheListenerStops) {
    FakePlatform platform;
    std::vector<std::string> seen;
    GlobalHotkeys hotkeys(
        platform, [&] { seen.push_back("toggle"); }, [&] { seen.push_back("play"); }, [&] { seen.push_back("stop"); },
        [&] { seen.push_back("emergency"); });
    hotkeys.start();
    hotkeys.start(); // already listening: nothing new
    for (const HotkeyKey key : {HotkeyKey::F8, HotkeyKey::F9, HotkeyKey::F10, HotkeyKey::Esc}) {
        platform.hotkeys()->press(key);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"toggle", "play", "stop", "emergency"}));
    EXPECT_EQ(platform.hotkeys()->starts(), 1);

    hotkeys.stop_listener();
    hotkeys.stop_listener();
    EXPECT_FALSE(hotkeys.is_listening());
    EXPECT_FALSE(platform.hotkeys()->press(HotkeyKey::F9));
    EXPECT_EQ(seen.size(), 4u);
}

// F8 and F9 mean "start something" and need the key alone; F10 and Esc stop, so they work whoever holds a
// modifier: the user, or the playback they must stop.
TEST(GlobalHotkeys, StopKeysFireWhateverModifiersAreHeldTheOthersOnlyAlone) {
    enum class Held { Nothing, ByTheUser, ByThePlayback };
    struct Case {
        const char* label;
        Held held;
        std::vector<std::string> fired;
    };
    const Case cases[] = {
        {"alone", Held::Nothing, {"toggle", "play", "stop", "emergency"}},
        {"user_modifier", Held::ByTheUser, {"stop", "emergency"}},
        {"playback_modifier", Held::ByThePlayback, {"stop", "emergency"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakePlatform platform;
        std::vector<std::string> seen;
        GlobalHotkeys hotkeys(
            platform, [&] { seen.push_back("toggle"); }, [&] { seen.push_back("play"); },
            [&] { seen.push_back("stop"); }, [&] { seen.push_back("emergency"); });
        hotkeys.start();
        const auto synthesizer = platform.input_synthesizer();
        if (c.held == Held::ByThePlayback) {
            synthesizer->key_down("ctrl");
        }
        for (const HotkeyKey key : {HotkeyKey::F8, HotkeyKey::F9, HotkeyKey::F10, HotkeyKey::Esc}) {
            platform.hotkeys()->press(key, c.held == Held::ByTheUser);
        }
        EXPECT_EQ(seen, c.fired);
    }
}

// The window's and korvel-cli's five actions, each recording its name when it fires.
struct Fired {
    std::vector<std::string> names;
    GlobalHotkeys bind(FakePlatform& platform, ShortcutSet shortcuts) {
        return GlobalHotkeys(
            platform, std::move(shortcuts), [this] { names.push_back("record"); }, [this] { names.push_back("play"); },
            [this] { names.push_back("stop"); }, [this] { names.push_back("emergency"); },
            [this] { names.push_back("pause"); });
    }
    std::vector<std::string> take() { return std::exchange(names, {}); }
};

using platform::Modifier;
using platform::Shortcut;

ShortcutSet chosen_shortcuts() {
    return ShortcutSet{.record = {"r", {Modifier::Ctrl, Modifier::Alt}},
                       .play = {"p", {Modifier::Ctrl, Modifier::Alt}},
                       .stop = {"Key.f12", {Modifier::Ctrl}},
                       .emergency_stop = {"Key.pause"},
                       .pause = Shortcut{"Key.space", {Modifier::Super}}};
}

// Chosen shortcuts fire their actions with exactly their modifiers; the keys they replaced fall silent.
TEST(GlobalHotkeys, ChosenShortcutsReplaceTheDefaultKeys) {
    FakePlatform platform;
    Fired fired;
    GlobalHotkeys hotkeys = fired.bind(platform, chosen_shortcuts());
    hotkeys.start();
    const auto channel = platform.hotkeys();
    for (const Shortcut& shortcut :
         {Shortcut{"r", {Modifier::Ctrl, Modifier::Alt}}, Shortcut{"p", {Modifier::Ctrl, Modifier::Alt}},
          Shortcut{"Key.f12", {Modifier::Ctrl}}, Shortcut{"Key.pause"}, Shortcut{"Key.space", {Modifier::Super}}}) {
        channel->press(shortcut);
    }
    EXPECT_EQ(fired.take(), (std::vector<std::string>{"record", "play", "stop", "emergency", "pause"}));

    for (const HotkeyKey key : {HotkeyKey::F8, HotkeyKey::F9, HotkeyKey::F10, HotkeyKey::Esc}) {
        channel->press(key);
    }
    channel->press(Shortcut{"p"});                   // the key without its modifiers
    channel->press(Shortcut{"p", {Modifier::Ctrl}}); // with only some of them
    channel->press(Shortcut{"Key.f12"});             // a stop without its own modifier
    channel->press(Shortcut{"q", {Modifier::Ctrl, Modifier::Alt}});
    EXPECT_EQ(fired.take(), std::vector<std::string>{});
}

// The stops fire with more than their own modifiers held, by the user or by a playback; the others do not, and
// AltGr held counts as more.
TEST(GlobalHotkeys, OnlyTheStopsFireWithMoreModifiersHeld) {
    enum class Extra { UsersShift, PlaybacksShift, PlaybacksAltGr, UsersSuper };
    struct Case {
        const char* label;
        Extra extra;
    };
    for (const Case& c : {Case{"user's Shift", Extra::UsersShift}, Case{"playback's Shift", Extra::PlaybacksShift},
                          Case{"playback's AltGr", Extra::PlaybacksAltGr}, Case{"user's Super", Extra::UsersSuper}}) {
        SCOPED_TRACE(c.label);
        FakePlatform platform;
        Fired fired;
        GlobalHotkeys hotkeys = fired.bind(platform, chosen_shortcuts());
        hotkeys.start();
        const auto synthesizer = platform.input_synthesizer();
        Modifiers users;
        switch (c.extra) {
        case Extra::UsersShift:
            users.add(Modifier::Shift);
            break;
        case Extra::PlaybacksShift:
            synthesizer->key_down("shift");
            break;
        case Extra::PlaybacksAltGr:
            synthesizer->key_down("altgr");
            break;
        case Extra::UsersSuper:
            users.add(Modifier::Super);
            break;
        }
        const auto press = [&](Shortcut shortcut) {
            shortcut.modifiers = shortcut.modifiers | users;
            platform.hotkeys()->press(shortcut);
        };
        press({"r", {Modifier::Ctrl, Modifier::Alt}});
        press({"p", {Modifier::Ctrl, Modifier::Alt}});
        press({"Key.f12", {Modifier::Ctrl}});
        press({"Key.pause"});
        EXPECT_EQ(fired.take(), (std::vector<std::string>{"stop", "emergency"}));
    }
}

// An unbound pause binds nothing, and a set rebound while listening takes effect at once.
TEST(GlobalHotkeys, RebindingSwapsTheKeysWhileListening) {
    FakePlatform platform;
    Fired fired;
    GlobalHotkeys hotkeys = fired.bind(platform, default_shortcuts());
    hotkeys.start();
    EXPECT_TRUE(platform.hotkeys()->press(Shortcut{"Key.space", {Modifier::Super}})); // delivered, unbound
    platform.hotkeys()->press(HotkeyKey::F9);
    EXPECT_EQ(fired.take(), std::vector<std::string>{"play"});

    const auto old_channel = platform.hotkeys();
    hotkeys.rebind(chosen_shortcuts());
    EXPECT_EQ(hotkeys.shortcuts(), chosen_shortcuts());
    EXPECT_TRUE(hotkeys.is_listening());
    EXPECT_FALSE(old_channel->running());
    platform.hotkeys()->press(HotkeyKey::F9);
    platform.hotkeys()->press(Shortcut{"Key.space", {Modifier::Super}});
    platform.hotkeys()->press(Shortcut{"p", {Modifier::Ctrl, Modifier::Alt}});
    EXPECT_EQ(fired.take(), (std::vector<std::string>{"pause", "play"}));

    // Rebound while not listening: kept for the next start.
    hotkeys.stop_listener();
    hotkeys.rebind(default_shortcuts());
    EXPECT_FALSE(hotkeys.is_listening());
    hotkeys.start();
    platform.hotkeys()->press(Shortcut{"p", {Modifier::Ctrl, Modifier::Alt}});
    platform.hotkeys()->press(HotkeyKey::F8);
    EXPECT_EQ(fired.take(), std::vector<std::string>{"record"});
}

struct FinishNotice {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::pair<bool, std::string>> notice;

    FinishCallback callback() {
        return [this](bool success, const std::string& text) {
            std::lock_guard lock(mutex);
            notice = {success, text};
            changed.notify_all();
        };
    }
    std::optional<std::pair<bool, std::string>> wait() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return notice.has_value(); });
        return notice;
    }
};

// An endless playback that holds Shift between its keys: F9 cannot start a second one, F10 stops it and it
// lets Shift go.
TEST(GlobalHotkeys, F10StopsAPlaybackThatHoldsAModifier) {
    FakePlatform platform;
    FinishNotice finish;
    std::optional<MacroPlayer> player;
    int plays = 0;
    GlobalHotkeys hotkeys(
        platform, [] {}, [&] { ++plays; }, [&] { player->stop(); }, [&] { player->stop(); });
    const std::vector<MacroEvent> events = {
        {{"timestamp_ms", 0}, {"type", "key_press"}, {"key", "Key.shift"}},
        {{"timestamp_ms", 600000}, {"type", "key_release"}, {"key", "Key.shift"}},
    };
    player.emplace(platform, create_macro("held-shift", 1920, 1080, events), PlaybackOptions{.infinite_playback = true},
                   nullptr, ProgressCallback{}, finish.callback());
    hotkeys.start();
    player->start();
    for (int i = 0; i < 12000 && platform.synthesizer().held_modifiers() == 0; ++i) { // a minute at most
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(platform.synthesizer().held_modifiers(), 1) << "the playback holds Shift";
    platform.hotkeys()->press(HotkeyKey::F9);
    platform.hotkeys()->press(HotkeyKey::F10);

    EXPECT_EQ(finish.wait(), (std::pair<bool, std::string>{false, "Playback stopped"}));
    EXPECT_EQ(plays, 0);
    player.reset();
    EXPECT_EQ(platform.synthesizer().held_modifiers(), 0);
    const auto calls = platform.synthesizer().calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "key_up shift"), 1);
}

TEST(GlobalHotkeys, AFailedStartKeepsNoListenerAndDestructionStopsARunningOne) {
    FakePlatform platform;
    {
        GlobalHotkeys hotkeys(platform, {}, {}, {}, {});
        platform.fail_next_hotkey_listener("cannot open the X display :3");
        EXPECT_THROW(hotkeys.start(), platform::PlatformError);
        EXPECT_FALSE(hotkeys.is_listening());
        hotkeys.start();
        EXPECT_TRUE(platform.hotkeys()->running());
    }
    EXPECT_FALSE(platform.hotkeys()->running());
}

} // namespace
} // namespace korvel
