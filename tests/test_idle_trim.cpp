// SPDX-License-Identifier: GPL-3.0-or-later
// Trimming the idle ends of a recording: one constant shift of every timestamp, the trailing moves dropped,
// the document still valid with its members in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/compact_writer.h"
#include "app/document/idle_trim.h"
#include "app/document/json_writer.h"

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
        CompactMacro compact = CompactMacro::from_document(document);
        const std::size_t before = c.events.size();
        EXPECT_EQ(trim_idle(document), before - c.trimmed.size());
        EXPECT_EQ(times(document), c.trimmed);
        EXPECT_EQ(document["metadata"]["event_count"], c.trimmed.size());
        EXPECT_NO_THROW(validate_macro(document));
        // The compact form, as a recording ends in, trims to the same bytes.
        EXPECT_EQ(trim_idle(compact), before - c.trimmed.size());
        EXPECT_EQ(write_compact_macro(compact, "\n"), write_json(document, "\n"));
    }
}

// The compact form against the tree where its storage differs: events kept whole (members of other programs,
// a fractional position), a cut across the boundary of its storage chunks, and an event appended afterwards.
TEST(IdleTrim, TheCompactFormTrimsAsTheTreeDoes) {
    const auto whole = [](MacroEvent event) {
        event["note"] = "kept whole";
        return event;
    };
    MacroEvent fractional = move(1700);
    fractional["x"] = 10.5;
    std::vector<MacroEvent> long_take;
    for (std::uint64_t i = 0; i < 40000; ++i) {
        const std::uint64_t ms = 3000 + i;
        // Actions up to event 20,000, then moves alone, every seventh kept whole.
        MacroEvent event = i <= 20000 && i % 5 == 0 ? key(ms) : move(ms);
        long_take.push_back(i % 7 == 0 ? whole(event) : event);
    }
    const std::vector<std::vector<MacroEvent>> takes = {
        {fractional, whole(click(1800)), move(1900), whole(move(2000)), move(2100)},
        {whole(move(900)), whole(move(950))},
        {whole(key(100)), whole(move(120))},
        long_take,
    };
    for (const std::vector<MacroEvent>& take : takes) {
        SCOPED_TRACE(take.size());
        MacroDocument document = create_macro("take", 800, 600, take);
        CompactMacro compact = CompactMacro::from_document(document);
        EXPECT_EQ(trim_idle(compact), trim_idle(document));
        EXPECT_EQ(write_compact_macro(compact, "\n"), write_json(document, "\n"));
        EXPECT_NO_THROW(validate_compact_macro(compact));

        const MacroEvent later = whole(move(90000));
        document["events"].push_back(later);
        compact.append(later);
        document["metadata"]["event_count"] = compact.metadata()["event_count"] = compact.size();
        EXPECT_EQ(write_compact_macro(compact, "\n"), write_json(document, "\n"));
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
