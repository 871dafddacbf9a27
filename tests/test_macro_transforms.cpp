// SPDX-License-Identifier: GPL-3.0-or-later
// The transforms scripts run on macros: thinning moves, retiming, cutting a time range, merging, and the
// summary. Each case checks the timestamps left, that the macro is still valid with its count right, and
// that members of other programs stay.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/document/macro_transforms.h"
#include "app/document/monitor_layout.h"

namespace korvel {
namespace {

using Json = nlohmann::ordered_json;

MacroEvent move(std::uint64_t ms, std::int64_t x, std::int64_t y = 0) {
    return {{"timestamp_ms", ms}, {"type", "mouse_move"}, {"x", x}, {"y", y}};
}
MacroEvent click(std::uint64_t ms, bool pressed, const char* button = "left", std::int64_t x = 5) {
    return {{"timestamp_ms", ms}, {"type", "mouse_click"}, {"x", x}, {"y", 6},
            {"button", button},   {"pressed", pressed}};
}
MacroEvent key(std::uint64_t ms, bool pressed, const char* text = "a") {
    return {{"timestamp_ms", ms}, {"type", pressed ? "key_press" : "key_release"}, {"key", text}};
}
MacroEvent kept_whole(MacroEvent event) {
    event["note"] = "from another program";
    return event;
}

CompactMacro macro_of(const std::vector<MacroEvent>& events, std::int64_t width = 800, std::int64_t height = 600) {
    return CompactMacro::from_document(create_macro("m", width, height, events, "2026-01-01T00:00:00+00:00"));
}

std::vector<std::uint64_t> times(const CompactMacro& macro) {
    std::vector<std::uint64_t> result;
    for (std::size_t i = 0; i < macro.size(); ++i) {
        result.push_back(macro.record(i).timestamp_ms);
    }
    return result;
}

// Valid, with its count right.
void expect_sound(const CompactMacro& macro) {
    EXPECT_NO_THROW(validate_compact_macro(macro));
}

TEST(ThinMoves, DropsMovesTooSoonOrTooNearAndKeepsTheWayToEachClick) {
    struct Case {
        const char* label;
        std::vector<MacroEvent> events;
        std::int64_t pixels;
        std::int64_t ms;
        std::vector<std::uint64_t> kept;
    };
    const Case cases[] = {
        {"too near", {move(0, 0), move(10, 3), move(20, 6), move(30, 20)}, 5, 0, {0, 20, 30}},
        {"too soon", {move(0, 0), move(10, 100), move(40, 200), move(45, 300)}, 0, 30, {0, 40}},
        {"either drops", {move(0, 0), move(50, 2), move(60, 100), move(70, 200), move(200, 300)}, 5, 30, {0, 60, 200}},
        {"kept whole alike", {move(0, 0), kept_whole(move(10, 1)), kept_whole(move(20, 50))}, 5, 0, {0, 20}},
        {"the move before a click stays",
         {move(0, 0), move(10, 1), click(11, true), click(12, false), move(13, 2)},
         5,
         0,
         {0, 10, 11, 12}},
        {"nothing asked, nothing dropped", {move(0, 0), move(0, 0), move(1, 0)}, 0, 0, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CompactMacro macro = macro_of(c.events);
        EXPECT_EQ(thin_moves(macro, c.pixels, c.ms), c.events.size() - c.kept.size());
        EXPECT_EQ(times(macro), c.kept);
        expect_sound(macro);
    }
    CompactMacro macro = macro_of({move(0, 0)});
    EXPECT_THROW(thin_moves(macro, -1, 0), std::invalid_argument);
}

TEST(Retime, ScalesFixesAndCapsTheGaps) {
    struct Case {
        const char* label;
        RetimeOptions options;
        std::vector<std::uint64_t> expected;
    };
    // Gaps of 3, 2, 5,000 and 1 ms after a first event at 10.
    const std::vector<MacroEvent> events = {move(10, 1), kept_whole(move(13, 2)), key(15, true), key(5015, false),
                                            move(5016, 3)};
    const Case cases[] = {
        {"half, rounded half to even", {.factor = 0.5}, {5, 6, 8, 2508, 2508}},
        {"twice", {.factor = 2.0}, {20, 26, 30, 10030, 10032}},
        {"fixed gaps", {.fixed_gap_ms = 100}, {10, 110, 210, 310, 410}},
        {"capped gaps", {.max_gap_ms = 1000}, {10, 13, 15, 1015, 1016}},
        {"half, then capped", {.factor = 0.5, .max_gap_ms = 100}, {5, 6, 8, 108, 108}},
        {"fixed wins over the cap", {.fixed_gap_ms = 7, .max_gap_ms = 1}, {10, 17, 24, 31, 38}},
        {"nothing asked", {}, {10, 13, 15, 5015, 5016}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CompactMacro macro = macro_of(events);
        retime(macro, c.options);
        EXPECT_EQ(times(macro), c.expected);
        expect_sound(macro);
    }
    for (const double factor : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        CompactMacro macro = macro_of(events);
        EXPECT_THROW(retime(macro, {.factor = factor}), std::invalid_argument) << factor;
        EXPECT_EQ(times(macro), (std::vector<std::uint64_t>{10, 13, 15, 5015, 5016})) << "nothing changed";
    }
    CompactMacro late = macro_of({move(std::numeric_limits<std::uint64_t>::max() / 2, 1)});
    EXPECT_THROW(retime(late, {.factor = 3.0}), std::range_error);
}

// A cut keeps its range, moved to start at 0, and leaves nothing pressed.
TEST(Cut, KeepsTheRangeAndLeavesNothingPressed) {
    MacroEvent thumb = click(150, true, "unknown", 40);
    thumb["side_button"] = "back";
    const std::vector<MacroEvent> events = {
        key(50, true, "Key.shift"), // held into the range
        move(100, 1),
        key(120, false, "Key.shift"), // its press was before the cut: dropped
        key(130, true, "x"),
        thumb,
        kept_whole(click(160, true, "right", 30)),
        key(170, false, "x"),
        move(200, 2),
        key(300, false, "y"), // after the cut
    };
    CompactMacro macro = macro_of(events);
    cut(macro, 100, 200);
    expect_sound(macro);
    const MacroDocument document = macro.to_document();
    std::vector<std::string> seen;
    for (const Json& event : document["events"]) {
        std::string line =
            std::to_string(event["timestamp_ms"].get<std::uint64_t>()) + " " + event["type"].get<std::string>();
        for (const char* member : {"key", "button", "side_button", "x"}) {
            if (event.contains(member)) {
                line += " " + event[member].dump();
            }
        }
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "0 mouse_move 1",
                        "30 key_press \"x\"",
                        "50 mouse_click \"unknown\" \"back\" 40",
                        "60 mouse_click \"right\" 30",
                        "70 key_release \"x\"",
                        "100 mouse_move 2",
                        // the presses left without their release, newest first, where they went down
                        "100 mouse_click \"right\" 30",
                        "100 mouse_click \"unknown\" \"back\" 40",
                    }));
    EXPECT_EQ(document["metadata"]["event_count"], 8);
    EXPECT_EQ(document["events"][3]["note"], "from another program");

    CompactMacro backwards = macro_of(events);
    EXPECT_THROW(cut(backwards, 200, 100), std::invalid_argument);
    CompactMacro empty = macro_of(events);
    cut(empty, 400, 500);
    EXPECT_EQ(empty.size(), 0u);
    expect_sound(empty);
}

TEST(Merge, AppendsAfterAGapAndRefusesOtherScreens) {
    CompactMacro first = macro_of({key(100, true, "a"), kept_whole(key(250, false, "a"))});
    first.metadata()["owner"] = "someone";
    const CompactMacro second = macro_of({move(40, 1), key(45, true, "Key.f5"), kept_whole(key(90, false, "Key.f5"))});
    merge(first, second, 1000);
    EXPECT_EQ(times(first), (std::vector<std::uint64_t>{100, 250, 1250, 1255, 1300}));
    expect_sound(first);
    EXPECT_EQ(first.to_document()["events"][3]["key"], "Key.f5");
    EXPECT_EQ(first.metadata()["owner"], "someone");
    EXPECT_EQ(first.to_document()["events"][4]["note"], "from another program");

    merge(first, first, 0); // with itself
    EXPECT_EQ(times(first), (std::vector<std::uint64_t>{100, 250, 1250, 1255, 1300, 1300, 1450, 2450, 2455, 2500}));
    expect_sound(first);

    CompactMacro wide = macro_of({move(0, 1)}, 1920, 1080);
    try {
        merge(wide, second, 0);
        ADD_FAILURE() << "merged macros of different screens";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(),
                     "the macros were recorded on different screens (1920x1080 and 800x600): scale one to the other "
                     "first");
    }
    MacroDocument layered = create_macro("m", 800, 600, {move(0, 1)});
    set_monitor_layout(layered, {{0, 0, 800, 600, 1.0, true}});
    CompactMacro with_layout = CompactMacro::from_document(layered);
    EXPECT_THROW(merge(with_layout, second, 0), std::invalid_argument);
    EXPECT_EQ(with_layout.size(), 1u);
}

TEST(Summary, CountsKindsKeysAndButtons) {
    MacroDocument document =
        create_macro("m", 1920, 1080,
                     {move(0, 1),
                      click(5, true),
                      click(6, false),
                      kept_whole(key(7, true, "a")),
                      key(8, false, "a"),
                      key(9, true, "Key.enter"),
                      {{"timestamp_ms", 12}, {"type", "mouse_scroll"}, {"x", 1}, {"y", 1}, {"dx", 0.0}, {"dy", 1.0}}});
    set_monitor_layout(document, {{0, 0, 1920, 1080, 1.0, true}, {1920, 0, 1280, 1024, 1.0, false}});
    const MacroSummary summary = summarize(CompactMacro::from_document(document));
    EXPECT_EQ(summary.events, 7u);
    EXPECT_EQ(summary.counts, (std::vector<std::size_t>{1, 2, 1, 2, 1}));
    EXPECT_EQ(summary.duration_ms, 12u);
    EXPECT_EQ(summary.screen_width, 1920);
    EXPECT_EQ(summary.monitors, 2u);
    EXPECT_EQ(summary.keys, (std::map<std::string, std::size_t>{{"Key.enter", 1}, {"a", 2}}));
    EXPECT_EQ(summary.buttons, (std::map<std::string, std::size_t>{{"left", 2}}));
}

} // namespace
} // namespace korvel
