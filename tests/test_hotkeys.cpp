// GlobalHotkeys over the fake hotkey listener.
#include <gtest/gtest.h>

#include "app/core/hotkeys.h"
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
