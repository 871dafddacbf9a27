// SPDX-License-Identifier: GPL-3.0-or-later
// GlobalHotkeys over the fake hotkey listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "app/document/macro_schema.h"
#include "app/engine/hotkeys.h"
#include "app/engine/player.h"
#include "app/platform/fake/fake_platform.h"

namespace korvel {
namespace {

using platform::HotkeyKey;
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
