// SPDX-License-Identifier: GPL-3.0-or-later
// Editing a macro: each edit gives the expected timestamps and a document the validator accepts, refused edits
// change nothing, and undo and redo come back to the same bytes with every member the program does not know
// in its place.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/document/json_reader.h"
#include "app/document/json_writer.h"
#include "app/document/macro_edit_session.h"

namespace korvel {
namespace {

using Json = nlohmann::ordered_json;
using Rule = GapSetting::Rule;

// A macro as a file might hold it: a count written as text, members of other programs in the document, the
// metadata and the events.
constexpr const char* FILE_TEXT = R"({
  "metadata": {
    "name": "take",
    "created_at": "2026-01-01T12:00:00+00:00",
    "screen_width": 1280,
    "screen_height": 1024,
    "event_count": "6",
    "schema_version": 1,
    "tool": {"by": "hand"}
  },
  "events": [
    {"timestamp_ms": 100, "type": "mouse_move", "x": 10, "y": 20},
    {"timestamp_ms": 150, "type": "mouse_click", "x": 10, "y": 20, "note": "keep me", "button": "left", "pressed": true},
    {"timestamp_ms": 190, "type": "mouse_click", "x": 10, "y": 20, "button": "left", "pressed": false},
    {"timestamp_ms": 400, "type": "key_press", "key": "a", "extra": [1, 2]},
    {"timestamp_ms": 400, "type": "key_release", "key": "a"},
    {"timestamp_ms": 1000, "type": "mouse_scroll", "x": 5, "y": 6, "dx": 0.0, "dy": -1.0}
  ],
  "trailer": null
})";

MacroDocument sample() {
    MacroDocument document = parse_json(FILE_TEXT);
    validate_macro(document);
    return document;
}

std::vector<std::uint64_t> times(const MacroDocument& document) {
    std::vector<std::uint64_t> result;
    for (const MacroEvent& event : document["events"]) {
        result.push_back(event["timestamp_ms"].get<std::uint64_t>());
    }
    return result;
}

struct EditCase {
    const char* label;
    std::function<void(MacroEditSession&)> edit;
    std::vector<std::uint64_t> expected;
    const char* undo_text;
};

TEST(MacroEditSession, EditsGiveTheExpectedTimesAndAValidDocumentAndUndoToTheSameBytes) {
    const EditCase cases[] = {
        {"delete a range",
         [](MacroEditSession& s) {
             s.delete_events({1, 2});
         },
         {100, 400, 400, 1000},
         "Delete 2 events"},
        {"delete scattered events",
         [](MacroEditSession& s) {
             s.delete_events({0, 2, 5});
         },
         {150, 400, 400},
         "Delete 3 events"},
        {"delete runs of one and two",
         [](MacroEditSession& s) {
             s.delete_events({1, 3, 4});
         },
         {100, 190, 1000},
         "Delete 3 events"},
        {"delete all",
         [](MacroEditSession& s) {
             s.delete_events({0, 1, 2, 3, 4, 5});
         },
         {},
         "Delete 6 events"},
        {"a delay before the fourth",
         [](MacroEditSession& s) { s.insert_delay(3, 250); },
         {100, 150, 190, 650, 650, 1250},
         "Insert a delay of 250 ms"},
        {"a delay before the first",
         [](MacroEditSession& s) { s.insert_delay(0, 5); },
         {105, 155, 195, 405, 405, 1005},
         "Insert a delay of 5 ms"},
        {"fixed gaps on a range",
         [](MacroEditSession& s) {
             s.set_gaps({2, 3, 4}, {Rule::Fixed, 10, 1.0});
         },
         {100, 150, 160, 170, 180, 780},
         "Set 3 gaps"},
        {"gaps halved, ties to even",
         [](MacroEditSession& s) {
             s.set_gaps({1, 2, 5}, {Rule::Scaled, 0, 0.5});
         },
         {100, 125, 145, 355, 355, 655},
         "Set 3 gaps"},
        {"no gaps",
         [](MacroEditSession& s) {
             s.set_gaps({0, 1, 2, 3, 4, 5}, {Rule::None, 0, 1.0});
         },
         {0, 0, 0, 0, 0, 0},
         "Set 6 gaps"},
        {"gaps as recorded after a change",
         [](MacroEditSession& s) {
             s.set_gaps({3, 5}, {Rule::None, 0, 1.0});
             s.set_gaps({3}, {Rule::AsRecorded, 0, 1.0});
         },
         {100, 150, 190, 400, 400, 400},
         "Set 1 gap"},
        {"shift a range later within its neighbours",
         [](MacroEditSession& s) { s.shift(1, 2, 200); },
         {100, 350, 390, 400, 400, 1000},
         "Shift 2 events"},
        {"shift the first to zero",
         [](MacroEditSession& s) { s.shift(0, 0, -100); },
         {0, 150, 190, 400, 400, 1000},
         "Shift 1 event"},
        {"move a click",
         [](MacroEditSession& s) {
             s.set_members(1, {{"x", 640}, {"y", 480}});
         },
         {100, 150, 190, 400, 400, 1000},
         "Change x and y"},
        {"another key",
         [](MacroEditSession& s) { s.set_member(3, "key", "Key.enter"); },
         {100, 150, 190, 400, 400, 1000},
         "Change key"},
    };
    const std::string original = write_json(sample());
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.label);
        MacroEditSession session(sample());
        c.edit(session);
        const MacroDocument edited = edited_document(session);
        EXPECT_NO_THROW(validate_macro(edited));
        EXPECT_EQ(times(edited), c.expected);
        EXPECT_EQ(session.timestamps(), c.expected);
        EXPECT_TRUE(session.modified());
        EXPECT_EQ(session.undo_text(), c.undo_text);
        const std::string after = write_json(edited);

        while (session.can_undo()) {
            session.undo();
        }
        EXPECT_EQ(write_json(edited_document(session)), original);
        EXPECT_FALSE(session.modified());
        while (session.can_redo()) {
            session.redo();
        }
        EXPECT_EQ(write_json(edited_document(session)), after);
    }
}

TEST(MacroEditSession, MembersOfOtherProgramsStayInPlaceAndACountThatStillHoldsKeepsItsForm) {
    MacroEditSession session(sample());
    session.set_member(1, "x", 11);
    session.delete_events({5});
    const MacroDocument edited = edited_document(session);
    const Json expected_click = parse_json(
        R"({"timestamp_ms": 150, "type": "mouse_click", "x": 11, "y": 20, "note": "keep me", "button": "left", "pressed": true})");
    EXPECT_EQ(edited["events"][1].dump(), expected_click.dump()); // the same members in the same order
    EXPECT_EQ(edited["events"][3]["extra"], Json::array({1, 2}));
    EXPECT_EQ(edited["metadata"]["event_count"], 5);
    EXPECT_EQ(edited["metadata"]["tool"], Json({{"by", "hand"}}));
    EXPECT_TRUE(edited.contains("trailer"));

    // Back to six events, whichever ones: the count is the file's own text again.
    session.undo();
    session.insert_delay(2, 1);
    EXPECT_EQ(edited_document(session)["metadata"]["event_count"], "6");
}

TEST(MacroEditSession, AnEditTheValidatorWouldRefuseIsRefusedWithItsReasonAndChangesNothing) {
    struct Refusal {
        const char* label;
        std::function<void(MacroEditSession&)> edit;
        const char* reason;
    };
    const Refusal refusals[] = {
        {"an empty key", [](MacroEditSession& s) { s.set_member(3, "key", ""); },
         "keyboard event key must be a non-empty string"},
        {"a button no file has", [](MacroEditSession& s) { s.set_member(1, "button", "thumb"); },
         "unsupported mouse button: thumb"},
        {"a position that is text", [](MacroEditSession& s) { s.set_member(0, "x", "left"); }, "x must be numeric"},
        {"a key on a click", [](MacroEditSession& s) { s.set_member(1, "key", "a"); },
         "mouse_click events have no key to change"},
        {"the type itself", [](MacroEditSession& s) { s.set_member(1, "type", "key_press"); },
         "mouse_click events have no type to change"},
        {"past the next event", [](MacroEditSession& s) { s.shift(1, 2, 211); },
         "events must be sorted by timestamp_ms"},
        {"before the previous event", [](MacroEditSession& s) { s.shift(3, 4, -211); },
         "events must be sorted by timestamp_ms"},
        {"before the start", [](MacroEditSession& s) { s.shift(0, 0, -101); },
         "timestamp_ms must be a non-negative integer"},
        {"a gap factor that is no number",
         [](MacroEditSession& s) {
             s.set_gaps({1}, {Rule::Scaled, 0, std::numeric_limits<double>::quiet_NaN()});
         },
         "the gap factor must be a finite number of at least 0"},
        {"a delay beyond the clock",
         [](MacroEditSession& s) { s.insert_delay(1, std::numeric_limits<std::uint64_t>::max() - 100); },
         "timestamp_ms is out of range: more than 18446744073709551615"},
    };
    const std::string original = write_json(sample());
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        MacroEditSession session(sample());
        try {
            r.edit(session);
            ADD_FAILURE() << "not refused";
        } catch (const MacroValidationError& error) {
            EXPECT_STREQ(error.what(), r.reason);
        }
        EXPECT_EQ(write_json(edited_document(session)), original);
        EXPECT_FALSE(session.can_undo());
        EXPECT_EQ(session.revision(), 0U);
    }
}

TEST(MacroEditSession, HistoryTracksTheCleanStateAndDropsRedoOnANewEdit) {
    MacroEditSession session(sample());
    session.delete_events({0});
    session.mark_clean(); // applied
    EXPECT_FALSE(session.modified());
    session.insert_delay(0, 10);
    EXPECT_TRUE(session.modified());
    EXPECT_EQ(session.redo_text(), "");
    session.undo();
    EXPECT_FALSE(session.modified());
    EXPECT_EQ(session.redo_text(), "Insert a delay of 10 ms");
    session.undo();
    EXPECT_TRUE(session.modified()); // before the applied state is a change too

    // A new edit from here drops the redo list, and with it the way back to the applied state.
    session.set_gaps({2}, {Rule::Fixed, 1, 1.0});
    EXPECT_FALSE(session.can_redo());
    session.undo();
    EXPECT_TRUE(session.modified()); // the original again, which is not what was applied
}

} // namespace
} // namespace korvel
