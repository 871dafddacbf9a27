// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli export --to xdotool as a user runs it: the script it writes, run with sh under the private Xvfb,
// reproduces the macro's clicks and keys as a window of the test's own sees them; and every key the player
// can press on X11 has the same keysym in the script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <xkbcommon/xkbcommon.h>

#include "app/cli/xdotool_export.h"
#include "app/document/macro_schema.h"
#include "app/engine/player.h"
#include "app/platform/named_keys.h"
#include "app/platform/x11/synthesis_key_names.h"
#include "tests/child_process.h"
#include "tests/test_support.h"
#include "tests/x11/input_observer.h"
#include "tests/x11/xvfb_environment.h"

namespace korvel {
namespace {

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

MacroEvent click(std::int64_t t, int x, int y, const char* button, bool pressed) {
    return {{"timestamp_ms", t}, {"type", "mouse_click"}, {"x", x}, {"y", y}, {"button", button}, {"pressed", pressed}};
}
MacroEvent key(std::int64_t t, const char* text, bool pressed) {
    return {{"timestamp_ms", t}, {"type", pressed ? "key_press" : "key_release"}, {"key", text}};
}

TEST(CliExport, TheXdotoolScriptReproducesTheClicksAndKeys) {
    test::InputObserver window;
    const test::TempDir dir;
    const MacroEvent unknown = click(40, 1, 1, "unknown", true);
    save_macro(
        dir / "m.json",
        create_macro("export", 1280, 1024,
                     {click(0, 321, 234, "left", true), click(30, 321, 234, "left", false), unknown,
                      click(60, 400, 300, "right", true), click(90, 400, 300, "right", false), key(120, "a", true),
                      key(150, "a", false), key(160, "Key.shift", true), key(170, "b", true), key(180, "b", false),
                      key(190, "Key.shift", false), key(200, "Key.no_such_key", true)}));
    const test::Finished exported =
        test::run_to_end({KORVEL_CLI, "export", (dir / "m.json").string(), "--to", "xdotool"});
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    EXPECT_EQ(exported.err, "korvel-cli: left out: 1 click of a button recorded as unknown\n"
                            "korvel-cli: left out: the key \"Key.no_such_key\" (1 event), which X has no name for\n");
    test::write_bytes(dir / "m.sh", exported.out);

    const test::Finished played = test::run_to_end({"/bin/sh", (dir / "m.sh").string()});
    ASSERT_EQ(played.exit_code, 0) << played.err;
    window.pointer_position(); // a round trip: what the script caused has reached the window
    std::vector<std::string> seen;
    for (const test::ObservedEvent& event : window.take()) {
        using Kind = test::ObservedEvent::Kind;
        if (event.kind == Kind::ButtonPress || event.kind == Kind::ButtonRelease) {
            seen.push_back(std::string(event.kind == Kind::ButtonPress ? "down " : "up ") +
                           std::to_string(event.detail) + " at " + std::to_string(event.x) + "," +
                           std::to_string(event.y));
        } else if (event.kind == Kind::KeyPress && !event.text.empty()) {
            seen.push_back("typed " + event.text);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"down 1 at 321,234", "up 1 at 321,234", "down 3 at 400,300",
                                              "up 3 at 400,300", "typed a", "typed B"}));
}

// The script presses what the player presses: every named key and a numbered key give the keysym the X11
// synthesizer uses for them, and a character the same character.
TEST(CliExport, EveryKeyHasThePlayersKeysym) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < platform::NAMED_KEY_COUNT; ++i) {
        names.emplace_back(platform::synth_name(static_cast<platform::NamedKey>(i)));
    }
    names.insert(names.end(), {"a", "Z", "\u00e9", "\u20ac", "<65027>", "Key.page_down", "Key.alt_l"});
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::optional<std::string> exported = cli::xdotool_key(name);
        ASSERT_TRUE(exported.has_value());
        const auto player = platform::x11::keysym_for_key_name(map_key_for_automation(name));
        ASSERT_TRUE(player.has_value());
        // A character may come as its Unicode keysym where the player uses an older one (EuroSign): both type it.
        const xkb_keysym_t keysym = xkb_keysym_from_name(exported->c_str(), XKB_KEYSYM_NO_FLAGS);
        const std::uint32_t character = xkb_keysym_to_utf32(player->keysym);
        if (character >= 0x20 && character != 0x7f) {
            EXPECT_EQ(xkb_keysym_to_utf32(keysym), character) << *exported;
        } else {
            EXPECT_EQ(keysym, player->keysym) << *exported;
        }
    }
    EXPECT_FALSE(cli::xdotool_key("Key.no_such_key").has_value());
}

} // namespace
} // namespace korvel
