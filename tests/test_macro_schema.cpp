// SPDX-License-Identifier: GPL-3.0-or-later
// Building, normalising and validating macro documents in memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>

#include "app/document/macro_schema.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

using test::PrintTo;

using Json = nlohmann::ordered_json;

Json move_at(Json timestamp) {
    return {{"timestamp_ms", std::move(timestamp)}, {"type", "mouse_move"}, {"x", 1}, {"y", 2}};
}

struct TimestampCase {
    const char* label;
    Json given;
    Json expected;
};

class NormalizedTimestamps : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(NormalizedTimestamps, RoundHalfToEvenIntoAnInteger) {
    const MacroEvent normalized = normalize_event(move_at(GetParam().given));
    const Json& timestamp = normalized["timestamp_ms"];
    EXPECT_TRUE(timestamp.is_number_integer()) << timestamp.dump();
    EXPECT_EQ(timestamp, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NormalizedTimestamps,
                         ::testing::Values(TimestampCase{"whole_fraction", 5.0, 5}, TimestampCase{"tie_down", 2.5, 2},
                                           TimestampCase{"tie_up", 3.5, 4}, TimestampCase{"above_tie", 2.5000001, 3},
                                           TimestampCase{"negative_tie", -0.5, 0}, TimestampCase{"integer", 1234, 1234},
                                           TimestampCase{"big_integer_exact", 9007199254740993LL, 9007199254740993LL},
                                           TimestampCase{"text_exponent", " 12.5e1 ", 125},
                                           TimestampCase{"text_tie", "+0.5", 0}, TimestampCase{"text_integer", "7", 7},
                                           TimestampCase{"boolean", true, 1}),
                         test::ByLabel());

struct RejectedCase {
    const char* label;
    Json event;
    bool conversion;     // a ConversionError rather than a MacroValidationError
    const char* message; // checked for validation errors
};

class NormalizeRejects : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(NormalizeRejects, WithTheRightKindAndMessage) {
    const RejectedCase& c = GetParam();
    if (c.conversion) {
        EXPECT_THROW(normalize_event(c.event), ConversionError);
        return;
    }
    try {
        normalize_event(c.event);
        FAIL() << "accepted " << c.event.dump();
    } catch (const MacroValidationError& error) {
        EXPECT_STREQ(error.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeRejects,
    ::testing::Values(
        RejectedCase{"not_object", Json::array({1}), false, "event must be an object"},
        RejectedCase{"no_timestamp", {{"type", "mouse_move"}, {"x", 1}, {"y", 1}}, false, "event missing timestamp_ms"},
        RejectedCase{"no_type", {{"timestamp_ms", 1}, {"x", 1}, {"y", 1}}, false, "event missing type"},
        RejectedCase{"rounds_below_zero", move_at(-0.6), false, "event timestamp cannot be negative"},
        RejectedCase{"negative_integer", move_at(-3), false, "event timestamp cannot be negative"},
        RejectedCase{"type_not_string", {{"timestamp_ms", 1}, {"type", 5}}, false, "unsupported event type: 5"},
        RejectedCase{"type_case",
                     {{"timestamp_ms", 1}, {"type", "KEY_PRESS"}, {"key", "a"}},
                     false,
                     "unsupported event type: KEY_PRESS"},
        RejectedCase{"validated_after",
                     {{"timestamp_ms", 1}, {"type", "key_press"}, {"key", ""}},
                     false,
                     "keyboard event key must be a non-empty string"},
        RejectedCase{"text_not_number", move_at("soon"), true, nullptr},
        RejectedCase{"text_double_sign", move_at("+-1"), true, nullptr},
        RejectedCase{"text_hex", move_at("0x10"), true, nullptr},
        RejectedCase{"text_infinite", move_at("inf"), true, nullptr},
        RejectedCase{"null", move_at(nullptr), true, nullptr},
        RejectedCase{"array", move_at(Json::array({1})), true, nullptr},
        RejectedCase{"nan", move_at(std::nan("")), true, nullptr},
        RejectedCase{"beyond_64_bits", move_at(1e300), true, nullptr}),
    test::ByLabel());

TEST(NormalizeEvent, CopiesWithMembersInPlaceAndLeavesTheInputAlone) {
    const Json event = {{"extra", "kept"}, {"timestamp_ms", 7.5}, {"type", "mouse_click"}, {"x", 3.25},
                        {"y", 4},          {"pressed", false}};
    const Json before = event;
    const MacroEvent normalized = normalize_event(event);
    EXPECT_EQ(event, before);
    EXPECT_EQ(normalized.dump(),
              R"({"extra":"kept","timestamp_ms":8,"type":"mouse_click","x":3.25,"y":4,"pressed":false})");
}

struct IntegerCase {
    const char* label;
    Json value;
    std::int64_t expected;
};

class LenientIntegers : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(LenientIntegers, Convert) {
    EXPECT_EQ(to_lenient_integer(GetParam().value, "screen_width"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LenientIntegers,
                         ::testing::Values(IntegerCase{"integer", 800, 800}, IntegerCase{"truncates", 799.9, 799},
                                           IntegerCase{"toward_zero", -0.5, 0}, IntegerCase{"negative", -7.9, -7},
                                           IntegerCase{"text", "800", 800}, IntegerCase{"text_signed", " +42 ", 42},
                                           IntegerCase{"text_negative", "\t-7\n", -7},
                                           IntegerCase{"text_min", "-9223372036854775808", INT64_MIN},
                                           IntegerCase{"boolean", true, 1}),
                         test::ByLabel());

TEST(LenientIntegers, RejectWithAConversionErrorNamingTheMember) {
    for (const Json& value :
         {Json("8.0"), Json("abc"), Json(""), Json("1 2"), Json(nullptr), Json::array(), Json::object(),
          Json(std::nan("")), Json(1e300), Json("9223372036854775808"), Json(18446744073709551615ULL)}) {
        try {
            to_lenient_integer(value, "event_count");
            ADD_FAILURE() << "converted " << value.dump();
        } catch (const ConversionError& error) {
            EXPECT_NE(std::string(error.what()).find("event_count"), std::string::npos) << error.what();
        }
    }
}

TEST(CreateMacro, BuildsMetadataInOrderAndNormalisesEvents) {
    const std::vector<MacroEvent> events = {
        move_at(0.4), move_at("2.5"), {{"timestamp_ms", 3}, {"type", "key_press"}, {"key", "Key.shift"}}};
    const std::vector<MacroEvent> before = events;
    const MacroDocument document = create_macro("  Demo\u00a0\u3000", 1920, 1080, events, "2026-02-03T04:05:06+00:00");
    EXPECT_EQ(events, before);
    EXPECT_EQ(document.dump(),
              R"({"metadata":{"name":"Demo","created_at":"2026-02-03T04:05:06+00:00","screen_width":1920,)"
              R"("screen_height":1080,"event_count":3,"schema_version":1},"events":[)"
              R"({"timestamp_ms":0,"type":"mouse_move","x":1,"y":2},)"
              R"({"timestamp_ms":2,"type":"mouse_move","x":1,"y":2},)"
              R"({"timestamp_ms":3,"type":"key_press","key":"Key.shift"}]})");
}

TEST(CreateMacro, BlankNameAndMissingTimeTakeDefaults) {
    const MacroDocument document = create_macro(" \t\u2003", 800, 600, {}, "");
    EXPECT_EQ(document["metadata"]["name"], "Untitled Macro");
    const std::string created = document["metadata"]["created_at"];
    EXPECT_TRUE(std::regex_match(created, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00)"))) << created;
    EXPECT_EQ(document["events"].dump(), "[]");
}

TEST(CreateMacro, RejectsWhatValidationRejects) {
    EXPECT_THROW(
        {
            try {
                create_macro("m", 0, 600, {});
            } catch (const MacroValidationError& error) {
                EXPECT_STREQ(error.what(), "screen dimensions must be positive");
                throw;
            }
        },
        MacroValidationError);
    try {
        create_macro("m", 800, 600, {move_at(5), move_at(4)});
        FAIL() << "accepted unsorted events";
    } catch (const MacroValidationError& error) {
        EXPECT_STREQ(error.what(), "events must be sorted by timestamp_ms");
    }
}

TEST(ValidateMacro, NeverChangesTheDocument) {
    MacroDocument document = create_macro("m", 800, 600, {move_at(1), move_at(1)}, "t");
    document["metadata"]["screen_width"] = " 800 ";
    document["metadata"]["event_count"] = 2.7;
    const MacroDocument before = document;
    EXPECT_NO_THROW(validate_macro(document));
    EXPECT_EQ(document, before);
}

TEST(ValidateMacro, TimestampsAreAnyNonNegativeIntegerHoweverLarge) {
    MacroDocument document = create_macro("m", 800, 600, {move_at(1)}, "t");
    for (const Json& late : {Json(INT64_MAX), Json(UINT64_MAX)}) {
        document["events"][0]["timestamp_ms"] = late;
        EXPECT_NO_THROW(validate_macro(document)) << late.dump();
    }
    document["events"][0]["timestamp_ms"] = -1;
    EXPECT_THROW(validate_macro(document), MacroValidationError);
}

TEST(ScreenSize, ValidateRejectsZeroAndNegativeSides) {
    EXPECT_NO_THROW(ScreenSize(1, 1).validate());
    EXPECT_THROW(ScreenSize(0, 1).validate(), MacroValidationError);
    EXPECT_THROW(ScreenSize(1, -1).validate(), MacroValidationError);
}

TEST(UtcTimestamp, IsTheCurrentUtcSecond) {
    using namespace std::chrono;
    const auto before = floor<seconds>(system_clock::now());
    const std::string text = utc_timestamp();
    const auto after = system_clock::now();
    ASSERT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00)"))) << text;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second), 6);
    const auto stamped =
        sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute) + seconds(second);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
}

} // namespace
} // namespace korvel
