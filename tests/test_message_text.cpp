// SPDX-License-Identifier: GPL-3.0-or-later
// Values repeated in messages: cut short after MESSAGE_VALUE_LIMIT characters, hidden characters escaped,
// ordinary values unchanged; through the helper, and through the messages of real files and records.
#include "app/base/message_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/document/load_report.h"
#include "app/document/macro_schema.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

using test::PrintTo;
using Json = nlohmann::ordered_json;

const std::string ELLIPSIS = "\xE2\x80\xA6";
const std::string MEGABYTE(1'000'000, 'x');

std::string repeat(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

struct ValueCase {
    const char* label;
    std::string value;
    std::string shown;
};

class MessageValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(MessageValue, ShowsTheValueAsAMessageShouldRepeatIt) {
    EXPECT_EQ(message_value(GetParam().value), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageValue,
    ::testing::Values(
        ValueCase{"empty", "", ""}, ValueCase{"plain", "Mouse_Move", "Mouse_Move"},
        ValueCase{"spaces_and_quotes", " a \"b\" \\ c ", " a \"b\" \\ c "},
        ValueCase{"non_ascii", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA0",
                  "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA0"},
        ValueCase{"nul_at_end", std::string("middle\0", 7), "middle\\u0000"},
        ValueCase{"nul_inside", std::string("a\0b", 3), "a\\u0000b"},
        ValueCase{"line_breaks_tab_escape_delete", "a\nb\r\tc\x1B\x7F", "a\\u000ab\\u000d\\u0009c\\u001b\\u007f"},
        ValueCase{"c1_control", "x\xC2\x85y", "x\\u0085y"},
        ValueCase{"zero_width_and_bom",
                  "mid\xE2\x80\x8B"
                  "dle\xEF\xBB\xBF",
                  "mid\\u200bdle\\ufeff"},
        ValueCase{"direction_override",
                  "\xE2\x80\xAE"
                  "evom_esuom",
                  "\\u202eevom_esuom"},
        ValueCase{"line_separator",
                  "a\xE2\x80\xA8"
                  "b",
                  "a\\u2028b"},
        ValueCase{"not_utf8",
                  "a\xFF\xC3"
                  "b",
                  "a\xEF\xBF\xBD\xEF\xBF\xBD"
                  "b"},
        ValueCase{"exactly_the_limit", std::string(MESSAGE_VALUE_LIMIT, 'x'), std::string(MESSAGE_VALUE_LIMIT, 'x')},
        ValueCase{"one_past_the_limit", std::string(MESSAGE_VALUE_LIMIT + 1, 'x'),
                  std::string(MESSAGE_VALUE_LIMIT, 'x') + ELLIPSIS},
        // An escape counts as the six characters it shows, and is never cut in two.
        ValueCase{"escape_fits_at_the_end", std::string(MESSAGE_VALUE_LIMIT - 6, 'x') + '\0',
                  std::string(MESSAGE_VALUE_LIMIT - 6, 'x') + "\\u0000"},
        ValueCase{"escape_past_the_end", std::string(MESSAGE_VALUE_LIMIT - 5, 'x') + '\0',
                  std::string(MESSAGE_VALUE_LIMIT - 5, 'x') + ELLIPSIS}),
    test::ByLabel());

// Huge values are built here rather than in a table: every test process would build a table's values.
TEST(MessageValue, MegabyteValuesAreCutBetweenCharacters) {
    EXPECT_EQ(message_value(std::string(1'000'000, 'x')), std::string(MESSAGE_VALUE_LIMIT, 'x') + ELLIPSIS);
    // Two bytes a character: cut between characters, never inside one.
    EXPECT_EQ(message_value(repeat("\xC3\xA9", 500'000)), repeat("\xC3\xA9", MESSAGE_VALUE_LIMIT) + ELLIPSIS);
    EXPECT_EQ(message_value(std::string(1'000'000, '\0')), repeat("\\u0000", MESSAGE_VALUE_LIMIT / 6) + ELLIPSIS);
}

struct FileCase {
    const char* label;
    std::string metadata; // the members after name and created_at
    std::string event;
    std::string message;
};

std::string macro_text(const FileCase& c) {
    return R"({"metadata": {"name": "m", "created_at": "t", )" + c.metadata + R"(}, "events": [)" + c.event + "]}";
}

const std::string GOOD_SIZES = R"("screen_width": 8, "screen_height": 6, "event_count": 1)";

// The message as the window's box and korvel-cli check show it: the report's text, which comes through
// what(), a C string.
void expect_load_message(const FileCase& c) {
    const test::TempDir dir;
    const auto file = dir / "macro.json";
    test::write_bytes(file, macro_text(c));
    const LoadReport report = load_macro_report(file);
    EXPECT_EQ(report.problem, LoadProblem::invalid_macro);
    EXPECT_EQ(report.message, c.message);
}

class LoadMessage : public ::testing::TestWithParam<FileCase> {};

TEST_P(LoadMessage, RepeatsAValueShortAndVisible) {
    expect_load_message(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadMessage,
    ::testing::Values(
        // Ordinary values: the messages as they always were.
        FileCase{"type_text", GOOD_SIZES, R"({"timestamp_ms": 0, "type": "Mouse_Move", "x": 1, "y": 2})",
                 "unsupported event type: Mouse_Move"},
        FileCase{"type_number", GOOD_SIZES, R"({"timestamp_ms": 0, "type": 5})", "unsupported event type: 5"},
        FileCase{"type_missing", GOOD_SIZES, R"({"timestamp_ms": 0})", "unsupported event type: null"},
        FileCase{"type_list", GOOD_SIZES, R"({"timestamp_ms": 0, "type": [1, "a\u0001"]})",
                 R"(unsupported event type: [1,"a\u0001"])"},
        FileCase{"button_text", GOOD_SIZES,
                 R"({"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2, "button": "side", "pressed": true})",
                 "unsupported mouse button: side"},
        FileCase{"width_text", R"("screen_width": "wide", "screen_height": 6, "event_count": 1)", "",
                 "screen_width is not an integer: \"wide\""},
        FileCase{"width_list", R"("screen_width": [1, 2], "screen_height": 6, "event_count": 1)", "",
                 "screen_width is not an integer: [1,2]"},
        // Hidden characters, which used to end the message (NUL) or vanish from it.
        FileCase{"button_nul", GOOD_SIZES,
                 R"({"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2, "button": "middle\u0000",
                     "pressed": true})",
                 "unsupported mouse button: middle\\u0000"},
        FileCase{"type_line_break", GOOD_SIZES, R"({"timestamp_ms": 0, "type": "key_press\nkey_release"})",
                 "unsupported event type: key_press\\u000akey_release"},
        FileCase{"type_zero_width", GOOD_SIZES, R"({"timestamp_ms": 0, "type": "key_press\u200b", "key": "a"})",
                 "unsupported event type: key_press\\u200b"},
        FileCase{"height_nul", R"("screen_width": 8, "screen_height": "6\u0000", "event_count": 1)", "",
                 "screen_height is not an integer: \"6\\u0000\""}),
    test::ByLabel());

// Built here rather than in the table: every test process would build a table's values. The megabyte type
// is the case that froze the window; for the others anything far past the limit shows the cut.
TEST(LoadMessage, HugeValuesAreCutShort) {
    const std::string long_text(20'000, 'x');
    const FileCase cases[] = {
        FileCase{"type_megabyte", GOOD_SIZES, R"({"timestamp_ms": 0, "type": ")" + MEGABYTE + "\"}",
                 "unsupported event type: " + std::string(MESSAGE_VALUE_LIMIT, 'x') + ELLIPSIS},
        FileCase{"type_huge_list", GOOD_SIZES, R"({"timestamp_ms": 0, "type": [)" + repeat("0,", 10'000) + "0]}",
                 "unsupported event type: [" +
                     repeat("0,", MESSAGE_VALUE_LIMIT / 2).substr(0, MESSAGE_VALUE_LIMIT - 1) + ELLIPSIS},
        FileCase{"button_long", GOOD_SIZES,
                 R"({"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2, "pressed": true, "button": ")" +
                     long_text + "\"}",
                 "unsupported mouse button: " + std::string(MESSAGE_VALUE_LIMIT, 'x') + ELLIPSIS},
        FileCase{"width_long", R"("screen_width": ")" + long_text + R"(", "screen_height": 6, "event_count": 1)", "",
                 "screen_width is not an integer: \"" + std::string(MESSAGE_VALUE_LIMIT, 'x') + ELLIPSIS + "\""},
        FileCase{"width_long_digits",
                 R"("screen_width": ")" + std::string(20'000, '9') + R"(", "screen_height": 6, "event_count": 1)", "",
                 "screen_width is out of range: \"" + std::string(MESSAGE_VALUE_LIMIT, '9') + ELLIPSIS + "\""},
        FileCase{"count_huge_object",
                 R"("screen_width": 8, "screen_height": 6, "event_count": {"a": ")" + long_text + "\"}", "",
                 "event_count is not an integer: {\"a\":\"" + std::string(MESSAGE_VALUE_LIMIT - 6, 'x') + ELLIPSIS},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.label);
        expect_load_message(c);
    }
}

// A file's name is repeated whole, however long, but with its hidden characters escaped.
TEST(FileMessage, NamesShowHiddenCharactersEscaped) {
    const test::TempDir dir;
    // From UTF-8 on every system (a narrow string would be read in the Windows code page there).
    const std::u8string name = u8"bad\nname\u202E" + std::u8string(MESSAGE_VALUE_LIMIT, u8'x') + u8".json";
    const LoadReport report = load_macro_report(dir.path() / name);
    EXPECT_EQ(report.problem, LoadProblem::unreadable_file);
    EXPECT_NE(report.message.find("bad\\u000aname\\u202e" + std::string(MESSAGE_VALUE_LIMIT, 'x') + ".json"),
              std::string::npos)
        << report.message;
    EXPECT_EQ(report.message.find("bad\nname"), std::string::npos) << report.message;
}

// Recorded events go through the same rules before a save: their messages are held to the same bounds.
TEST(RecordMessage, TimestampTextIsShownShortAndVisible) {
    const struct {
        Json timestamp;
        std::string message;
    } cases[] = {
        {"soon", "timestamp_ms is not a number: \"soon\""},
        {std::string("1\0", 2), "timestamp_ms is not a number: \"1\\u0000\""},
        {MEGABYTE, "timestamp_ms is not a number: \"" + std::string(MESSAGE_VALUE_LIMIT, 'x') + ELLIPSIS + "\""},
        {Json::array({1, 2}), "timestamp_ms is not a number: [1,2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 60));
        try {
            normalize_event(Json{{"timestamp_ms", c.timestamp}, {"type", "key_press"}, {"key", "a"}});
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

} // namespace
} // namespace korvel
