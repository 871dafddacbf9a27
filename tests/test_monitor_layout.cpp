// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor layout a document carries in "metadata": reading, refusing what is malformed, and keeping files
// that carry it byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "app/document/json_writer.h"
#include "app/document/macro_schema.h"
#include "app/document/monitor_layout.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

using Json = nlohmann::ordered_json;

MacroDocument with_monitors(Json monitors) {
    MacroDocument document = create_macro("m", 1920, 1080, {}, "2026-01-01T00:00:00+00:00");
    document["metadata"]["monitors"] = std::move(monitors);
    return document;
}

TEST(MonitorLayout, ADocumentWithoutTheMemberHasNoLayout) {
    const MacroDocument document = create_macro("m", 1920, 1080, {}, "2026-01-01T00:00:00+00:00");
    EXPECT_EQ(recorded_monitor_layout(document), std::nullopt);
    EXPECT_NO_THROW(validate_macro(document));
}

TEST(MonitorLayout, WrittenAndReadBackWithNegativeOriginsAndMixedScales) {
    const MonitorLayout layout = {{-1280, 120, 1280, 1024, 1.0, false}, {0, 0, 2880, 1800, 1.5, true}};
    MacroDocument document = create_macro("m", 2880, 1800, {}, "2026-01-01T00:00:00+00:00");
    set_monitor_layout(document, layout);
    EXPECT_NO_THROW(validate_macro(document));
    EXPECT_EQ(recorded_monitor_layout(document), layout);
    // The member comes last in "metadata", after the members every reader knows.
    EXPECT_EQ(std::prev(document["metadata"].end()).key(), "monitors");
}

TEST(MonitorLayout, ScaleAndPrimaryMayBeLeftOutAndUnknownMembersStay) {
    const MacroDocument document =
        with_monitors(Json::array({{{"x", 0}, {"y", 0}, {"width", 800}, {"height", 600}, {"name", "DP-1"}}}));
    EXPECT_NO_THROW(validate_macro(document));
    EXPECT_EQ(recorded_monitor_layout(document), (MonitorLayout{{0, 0, 800, 600, 1.0, false}}));
}

struct RefusedLayout {
    const char* label;
    Json monitors;
    const char* message;
};

class RefusedLayouts : public ::testing::TestWithParam<RefusedLayout> {};

TEST_P(RefusedLayouts, FailValidationWithTheirReason) {
    const MacroDocument document = with_monitors(GetParam().monitors);
    try {
        validate_macro(document);
        FAIL() << "validated";
    } catch (const MacroValidationError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

Json monitor(Json x, Json width, Json extra = Json::object()) {
    Json m = {{"x", std::move(x)}, {"y", 0}, {"width", std::move(width)}, {"height", 600}};
    m.update(extra);
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedLayouts,
    ::testing::Values(
        RefusedLayout{"not_a_list", Json::object(), "metadata monitors: must be a non-empty list"},
        RefusedLayout{"empty", Json::array(), "metadata monitors: must be a non-empty list"},
        RefusedLayout{"not_an_object", Json::array({7}), "metadata monitors: monitor 0 must be an object"},
        RefusedLayout{"missing_height", Json::array({{{"x", 0}, {"y", 0}, {"width", 5}}}),
                      "metadata monitors: monitor 0 has no height"},
        RefusedLayout{"fractional_x", Json::array({monitor(0.5, 800)}),
                      "metadata monitors: monitor 0 x must be a whole number"},
        RefusedLayout{"zero_width", Json::array({monitor(0, 800), monitor(800, 0)}),
                      "metadata monitors: monitor 1 width is out of range"},
        RefusedLayout{"huge_x", Json::array({monitor(std::uint64_t{1} << 63, 800)}),
                      "metadata monitors: monitor 0 x is out of range"},
        RefusedLayout{"bad_scale", Json::array({monitor(0, 800, {{"scale", 0}})}),
                      "metadata monitors: monitor 0 scale must be a positive number"},
        RefusedLayout{"text_primary", Json::array({monitor(0, 800, {{"primary", "yes"}})}),
                      "metadata monitors: monitor 0 primary must be true or false"},
        RefusedLayout{"two_primaries",
                      Json::array({monitor(0, 800, {{"primary", true}}), monitor(800, 800, {{"primary", true}})}),
                      "metadata monitors: more than one monitor is primary"}),
    test::ByLabel());

// A file that carries a layout reads and writes back byte for byte, as every file with members a reader
// does not need does.
TEST(MonitorLayout, AFileWithALayoutSavesBackByteForByte) {
    const std::string lf_text = R"({
  "schema_version": 1,
  "metadata": {
    "name": "two monitors",
    "created_at": "2026-12-16T10:00:00+00:00",
    "screen_width": 1920,
    "screen_height": 1080,
    "event_count": 1,
    "monitors": [
      {
        "x": -1280,
        "y": 0,
        "width": 1280,
        "height": 1024,
        "scale": 1.0,
        "primary": false
      },
      {
        "x": 0,
        "y": 0,
        "width": 1920,
        "height": 1080,
        "scale": 1.25,
        "primary": true
      }
    ]
  },
  "events": [
    {
      "timestamp_ms": 0,
      "type": "mouse_move",
      "x": -640,
      "y": 512
    }
  ]
})";
    // Written with the system's own line ends, as Korvel writes its files.
    std::string text;
    for (const char c : lf_text) {
        text += c == '\n' ? std::string(native_line_terminator()) : std::string(1, c);
    }
    const test::TempDir dir;
    test::write_bytes(dir / "m.json", text);
    const MacroDocument document = load_macro(dir / "m.json");
    ASSERT_TRUE(recorded_monitor_layout(document));
    EXPECT_EQ(recorded_monitor_layout(document)->size(), 2u);
    save_macro(dir / "again.json", document);
    EXPECT_EQ(test::read_bytes(dir / "again.json"), text);
}

} // namespace
} // namespace korvel
