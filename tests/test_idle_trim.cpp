// SPDX-License-Identifier: GPL-3.0-or-later
// Trimming the idle ends of a recording: one constant shift of every timestamp, the trailing moves dropped,
// the document still valid with its members in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/idle_trim.h"

namespace korvel {
namespace {

using Json = nlohmann::ordered_json;

MacroEvent move(std::uint64_t ms) {
    return {{"timestamp_ms", ms}, {"type", "mouse_move"}, {"x", 1}, {"y", 2}};
}
MacroEvent click(std::uint64_t ms) {
    return {{"timestamp_ms", ms}, {"type", "mouse_click"}, {"x", 1}, {"y", 2}, {"button", "left"}, {"pressed", true}};
}
MacroEvent key(std::uint64_t ms) {
    return {{"timestamp_ms", ms}, {"type", "key_press"}, {"key", "a"}};
}
MacroEvent scroll(std::uint64_t ms) {
    return {{"timestamp_ms", ms}, {"type", "mouse_scroll"}, {"x", 1}, {"y", 2}, {"dx", 0.0}, {"dy", 1.0}};
}

std::vector<std::uint64_t> times(const MacroDocument& document) {
    std::vector<std::uint64_t> result;
    for (const MacroEvent& event : document["events"]) {
        result.push_back(event["timestamp_ms"].get<std::uint64_t>());
    }
    return result;
}

struct TrimCase {
    const char* label;
    std::vector<MacroEvent> events;
    std::vector<std::uint64_t> trimmed; // the timestamps after trimming
};

TEST(IdleTrim, ShiftsTheStartToTheLeadInAndDropsTheMovesAfterTheLastAction) {
    const TrimCase cases[] = {
        {"idle at both ends",
         {move(4000), move(4100), click(5000), key(5200), move(6000), move(9000)},
         {250, 350, 1250, 1450}},
        {"a scroll is an action", {scroll(1000), move(1500)}, {250}},
        {"already within the lead-in", {click(100), move(200)}, {100}},
        {"starts at once", {key(0), key(30)}, {0, 30}},
        {"moves alone are all kept", {move(3000), move(3050), move(8000)}, {250, 300, 5250}},
        {"nothing to trim", {}, {}},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.label);
        MacroDocument document = create_macro("take", 800, 600, c.events);
        const std::size_t before = c.events.size();
        EXPECT_EQ(trim_idle(document), before - c.trimmed.size());
        EXPECT_EQ(times(document), c.trimmed);
        EXPECT_EQ(document["metadata"]["event_count"], c.trimmed.size());
        EXPECT_NO_THROW(validate_macro(document));
    }
}

TEST(IdleTrim, KeepsEveryOtherMemberInItsPlace) {
    MacroEvent odd = click(2000);
    odd["note"] = "kept";
    MacroDocument document = create_macro("take", 800, 600, {odd, move(2500)});
    document["metadata"]["owner"] = "someone";
    trim_idle(document, 0);
    EXPECT_EQ(document["events"][0].dump(),
              R"({"timestamp_ms":0,"type":"mouse_click","x":1,"y":2,"button":"left","pressed":true,"note":"kept"})");
    EXPECT_EQ(document["metadata"]["owner"], "someone");
}

} // namespace
} // namespace korvel
