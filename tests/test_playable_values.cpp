// SPDX-License-Identifier: GPL-3.0-or-later
// Extreme numbers in a macro file, through korvel-cli check (the window's LOAD verdict) and korvel-cli play
// over the fake platform: a file that check accepts plays exactly what it says, and a file it refuses is
// refused by play with the same message.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/check_command.h"
#include "app/cli/exit_codes.h"
#include "app/cli/play_command.h"
#include "app/platform/fake/fake_platform.h"
#include "tests/test_support.h"

namespace korvel::cli {
namespace {

using test::PrintTo;

struct ValueCase {
    const char* label;
    std::string event;                    // one event as the file holds it
    std::string verdict;                  // "ok", or the message of check, LOAD and play
    std::vector<std::string> played = {}; // for "ok": what the synthesizer is asked after its set-up
    bool scale = false;                   // play with --scale
    std::string screen = "800, 600";      // the recorded screen_width, screen_height
};

std::string move(const std::string& x, const std::string& y) {
    return R"({"timestamp_ms": 0, "type": "mouse_move", "x": )" + x + R"(, "y": )" + y + "}";
}

std::string scroll(const std::string& dx, const std::string& dy) {
    return R"({"timestamp_ms": 0, "type": "mouse_scroll", "x": 3, "y": 4, "dx": )" + dx + R"(, "dy": )" + dy + "}";
}

std::string file_text(const ValueCase& c) {
    const auto comma = c.screen.find(',');
    return R"({"metadata": {"name": "m", "created_at": "2026-01-01T00:00:00+00:00", "screen_width": )" +
           c.screen.substr(0, comma) + R"(, "screen_height": )" + c.screen.substr(comma + 1) +
           R"(, "event_count": 1, "schema_version": 1}, "events": [)" + c.event + "]}";
}

const std::string SCROLL_LIMIT = "; at most 10000 notches either way";

class PlayableValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PlayableValues, CheckAndPlayAgree) {
    const ValueCase& c = GetParam();
    const test::TempDir dir;
    const auto file = dir / "macro.json";
    test::write_bytes(file, file_text(c));
    const bool accepted = c.verdict == "ok";

    std::ostringstream checked;
    EXPECT_EQ(run_check(file, checked), accepted ? EXIT_OK : EXIT_INVALID_MACRO);
    EXPECT_EQ(checked.str(), c.verdict + "\n");

    platform::fake::FakePlatform platform;
    platform.synthesizer().set_screen(800, 600); // as recorded, so play warns of nothing
    // string(), not native(): native() is a wide string on Windows.
    const std::string file_name = file.string();
    std::vector<std::string_view> arguments = {"play", file_name};
    if (c.scale) {
        arguments.push_back("--scale");
    }
    std::ostringstream out;
    std::ostringstream err;
    const int code = run_play(parse_arguments(arguments), platform, out, err);
    if (!accepted) {
        EXPECT_EQ(code, EXIT_INVALID_MACRO);
        EXPECT_EQ(err.str(), "korvel-cli: " + c.verdict + "\n");
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(platform.synthesizer().calls().empty());
        return;
    }
    EXPECT_EQ(code, EXIT_OK) << err.str();
    EXPECT_EQ(out.str(), "Playing loop 1\nPlayback finished\n");
    EXPECT_EQ(err.str(), "");
    const std::vector<std::string> calls = platform.synthesizer().calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()), c.played); // after set_failsafe, set_pause
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlayableValues,
    ::testing::Values(
        // Positions: any whole number within 64 bits plays exactly; fractions round half to even.
        ValueCase{"x_int64_max", move("9223372036854775807", "5"), "ok", {"move_to 9223372036854775807 5"}},
        ValueCase{"x_int64_min", move("-9223372036854775808", "5"), "ok", {"move_to -9223372036854775808 5"}},
        ValueCase{"x_beyond_doubles", move("9007199254740993", "5"), "ok", {"move_to 9007199254740993 5"}},
        ValueCase{"halves_to_even", move("2.5", "3.5"), "ok", {"move_to 2 4"}},
        ValueCase{
            "largest_fraction_in_range", move("9.223372036854774784e18", "5"), "ok", {"move_to 9223372036854774784 5"}},
        ValueCase{"x_beyond_int64", move("9223372036854775808", "5"), "x is out of range: 9223372036854775808"},
        ValueCase{"y_uint64_max", move("5", "18446744073709551615"), "y is out of range: 18446744073709551615"},
        ValueCase{"x_two_to_63", move("9.223372036854775808e18", "5"), "x is out of range: 9.223372036854776e+18"},
        ValueCase{"x_huge", move("1e308", "5"), "x is out of range: 1e+308"},
        ValueCase{"x_nan", move("NaN", "5"), "x is not a finite number: NaN"},
        ValueCase{"y_minus_infinity", move("5", "-Infinity"), "y is not a finite number: -Infinity"},
        ValueCase{"x_boolean", move("true", "5"), "x must be numeric"},
        ValueCase{"click_x_huge", R"({"timestamp_ms": 0, "type": "mouse_click", "x": -1e19, "y": 5, "pressed": true})",
                  "x is out of range: -1e+19"},
        // Scroll amounts: whole notches toward zero, at most the synthesizers' 10000 either way.
        ValueCase{"scroll_at_the_limit",
                  scroll("-10000.9", "10000"),
                  "ok",
                  {"move_to 3 4", "scroll_vertical 10000", "scroll_horizontal -10000"}},
        ValueCase{"scroll_fraction", scroll("0", "0.5"), "ok", {"move_to 3 4", "scroll_vertical 0"}},
        ValueCase{"dy_huge", scroll("0", "1e308"), "dy is out of range: 1e+308" + SCROLL_LIMIT},
        ValueCase{"dy_minus_huge", scroll("0", "-1e308"), "dy is out of range: -1e+308" + SCROLL_LIMIT},
        ValueCase{"dy_nan", scroll("0", "NaN"), "dy is not a finite number: NaN"},
        ValueCase{"dx_one_too_many", scroll("10001", "0"), "dx is out of range: 10001" + SCROLL_LIMIT},
        ValueCase{"dx_uint64", scroll("18446744073709551615", "0"),
                  "dx is out of range: 18446744073709551615" + SCROLL_LIMIT},
        // Scaling: a position the current screen would put beyond 64 bits stops at the edge of the range.
        ValueCase{"scaled_saturates",
                  move("9223372036854775807", "-9223372036854775807"),
                  "ok",
                  {"move_to 9223372036854775807 -9223372036854775808"},
                  true,
                  "1, 1"},
        ValueCase{"scaled_boolean_size", move("2", "3"), "ok", {"move_to 1600 1800"}, true, "true, true"},
        ValueCase{"width_huge", move("2", "3"), "screen_width is out of range: 1e+300", {}, false, "1e300, 600"}),
    test::ByLabel());

} // namespace
} // namespace korvel::cli
