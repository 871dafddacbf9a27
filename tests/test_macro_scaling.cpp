// SPDX-License-Identifier: GPL-3.0-or-later
// Scaling a macro to another screen or monitor layout puts each position where playback would put it, and
// records the new screen, so that the scaled file plays the same without any scaling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/monitor_layout.h"
#include "app/engine/macro_scaling.h"

namespace korvel {
namespace {

using Json = nlohmann::ordered_json;

MacroEvent click_at(Json x, Json y) {
    return {{"timestamp_ms", 0}, {"type", "mouse_click"}, {"x", x}, {"y", y}, {"button", "left"}, {"pressed", true}};
}

std::vector<std::string> positions(const CompactMacro& macro) {
    std::vector<std::string> result;
    const MacroDocument document = macro.to_document();
    for (const Json& event : document["events"]) {
        result.push_back(event.contains("x") ? event["x"].dump() + "," + event["y"].dump() : "-");
    }
    return result;
}

TEST(MacroScaling, ToAScreenSizeAsPlaybackScalesAndWithItsLayout) {
    MacroEvent kept_whole = click_at(10.5, 20);
    kept_whole["note"] = "from another program";
    MacroDocument document = create_macro(
        "m", 800, 600,
        {click_at(0, 0), click_at(799, 599), kept_whole, {{"timestamp_ms", 1}, {"type", "key_press"}, {"key", "a"}}});
    set_monitor_layout(document, {{0, 0, 800, 600, 1.0, true}});
    CompactMacro macro = CompactMacro::from_document(document);
    scale_to_screen(macro, 1600, 1200);
    EXPECT_EQ(positions(macro), (std::vector<std::string>{"0,0", "1598,1198", "21,40", "-"}));
    const MacroDocument scaled = macro.to_document();
    EXPECT_EQ(scaled["metadata"]["screen_width"], 1600);
    EXPECT_EQ(recorded_monitor_layout(scaled), (MonitorLayout{{0, 0, 1600, 1200, 1.0, true}}));
    EXPECT_EQ(scaled["events"][2]["note"], "from another program");
    EXPECT_NO_THROW(validate_compact_macro(macro));
    EXPECT_THROW(scale_to_screen(macro, 0, 600), std::invalid_argument);
}

TEST(MacroScaling, ToALayoutAsPlaybackMapsAndCountsWhatFellBack) {
    MacroDocument document = create_macro("m", 1920, 1080, {click_at(100, 100), click_at(2000, 100)});
    set_monitor_layout(document, {{0, 0, 1920, 1080, 1.0, true}, {1920, 0, 1280, 1024, 1.0, false}});
    const MonitorLayout laptop = {{0, 0, 960, 540, 1.0, true}};

    CompactMacro macro = CompactMacro::from_document(document);
    EXPECT_EQ(scale_to_layout(macro, laptop), 1u) << "the second monitor's click went to the primary";
    EXPECT_EQ(positions(macro), (std::vector<std::string>{"50,50", "60,52"}));
    const MacroDocument scaled = macro.to_document();
    EXPECT_EQ(recorded_monitor_layout(scaled), laptop);
    EXPECT_EQ(scaled["metadata"]["screen_width"], 960);
    EXPECT_NO_THROW(validate_compact_macro(macro));

    // Without a layout the macro is one monitor of its screen size.
    CompactMacro plain = CompactMacro::from_document(create_macro("m", 1920, 1080, {click_at(1919, 1079)}));
    EXPECT_EQ(scale_to_layout(plain, laptop), 0u);
    EXPECT_EQ(positions(plain), (std::vector<std::string>{"959,539"}));

    EXPECT_THROW(scale_to_layout(plain, {}), std::invalid_argument);
    EXPECT_THROW(scale_to_layout(plain, {{0, 0, 0, 540, 1.0, true}}), std::invalid_argument);
}

} // namespace
} // namespace korvel
