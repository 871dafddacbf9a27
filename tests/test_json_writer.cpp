// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/json_writer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "app/document/errors.h"
#include "app/document/json_reader.h"

namespace korvel {
namespace {

using Json = nlohmann::ordered_json;

std::string double_text(double value) {
    std::string text;
    append_json_double(text, value);
    return text;
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Builds a document member by member, in the order given, without going through a parser.
Json nested_document() {
    Json document = Json::object();
    document["name"] = "demo";
    document["empty_object"] = Json::object();
    document["list"] = Json::array({1, Json::array(), Json::object(), Json::array({true, nullptr})});
    document["inner"] = Json::object();
    document["inner"]["z"] = -3;
    document["inner"]["a"] = Json::object({{"deep", 2.5}});
    document["empty_list"] = Json::array();
    return document;
}

TEST(JsonWriter, IndentedLayout) {
    EXPECT_EQ(write_json(nested_document(), "\n"), R"({
  "name": "demo",
  "empty_object": {},
  "list": [
    1,
    [],
    {},
    [
      true,
      null
    ]
  ],
  "inner": {
    "z": -3,
    "a": {
      "deep": 2.5
    }
  },
  "empty_list": []
})");
}

TEST(JsonWriter, LineTerminatorIsUsedForEveryLineBreak) {
    const Json document = Json::object({{"a", Json::array({1, 2})}, {"b", Json::object()}});
    EXPECT_EQ(write_json(document, "\r\n"), "{\r\n  \"a\": [\r\n    1,\r\n    2\r\n  ],\r\n  \"b\": {}\r\n}");
#ifdef _WIN32
    EXPECT_EQ(native_line_terminator(), "\r\n");
#else
    EXPECT_EQ(native_line_terminator(), "\n");
#endif
    EXPECT_EQ(write_json(document), write_json(document, native_line_terminator()));
}

TEST(JsonWriter, TopLevelScalarsAndEmptyContainers) {
    EXPECT_EQ(write_json(Json::object(), "\n"), "{}");
    EXPECT_EQ(write_json(Json::array(), "\n"), "[]");
    EXPECT_EQ(write_json(Json(nullptr), "\n"), "null");
    EXPECT_EQ(write_json(Json(false), "\n"), "false");
    EXPECT_EQ(write_json(Json("x"), "\n"), "\"x\"");
    EXPECT_EQ(write_json(Json(7), "\n"), "7");
}

TEST(JsonWriter, IntegersInPlainDecimal) {
    EXPECT_EQ(write_json(Json(std::numeric_limits<std::int64_t>::min()), "\n"), "-9223372036854775808");
    EXPECT_EQ(write_json(Json(std::numeric_limits<std::int64_t>::max()), "\n"), "9223372036854775807");
    EXPECT_EQ(write_json(Json(std::numeric_limits<std::uint64_t>::max()), "\n"), "18446744073709551615");
    EXPECT_EQ(write_json(Json(std::uint64_t{0}), "\n"), "0");
    EXPECT_EQ(write_json(Json(-1), "\n"), "-1");
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string value;
        const char* text;
    };
    const Case cases[] = {
        {"plain / text ~", R"("plain / text ~")"},
        {"\"quoted\" \\ back", R"("\"quoted\" \\ back")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\0\x01\x1F", 3), R"("\u0000\u0001\u001f")"},
        {"\x7F", R"("\u007f")"},
        {"Caf\xC3\xA9", R"("Caf\u00e9")"},
        {"\xE2\x82\xAC\xEF\xBF\xBF", R"("\u20ac\uffff")"},
        {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
        {"\xF4\x8F\xBF\xBF", R"("\udbff\udfff")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(write_json(Json(c.value), "\n"), c.text);
    }
    EXPECT_EQ(write_json(Json::object({{"n\xC3\xA4me\t", 1}}), "\n"), "{\n  \"n\\u00e4me\\t\": 1\n}");
}

TEST(JsonWriter, InvalidUtf8IsAnEncodingError) {
    const char* const invalid[] = {
        "\x80",             // continuation byte without a lead
        "ab\xC3",           // truncated sequence
        "\xC3(",            // missing continuation
        "\xC0\xAF",         // overlong '/'
        "\xE0\x80\xAF",     // overlong, three bytes
        "\xED\xA0\x80",     // UTF-16 surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xFF",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_THROW(write_json(Json(text), "\n"), JsonEncodingError);
        EXPECT_THROW(write_json(Json::object({{text, 1}}), "\n"), JsonEncodingError);
    }
}

TEST(JsonWriter, DoublesUseShortestRoundTripText) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-1.0, "-1.0"},
        {120.0, "120.0"},
        {0.1, "0.1"},
        {3.14, "3.14"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-05, "1e-05"},
        {2.5e-07, "2.5e-07"},
        {-1.5e-10, "-1.5e-10"},
        {1234567890123456.0, "1234567890123456.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {-1e100, "-1e+100"},
        {1e22, "1e+22"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(double_text(c.value), c.text);
        EXPECT_EQ(write_json(Json(c.value), "\n"), c.text);
    }
}

TEST(JsonWriter, ChunkedTextJoinsToTheWholeText) {
    Json events = Json::array();
    for (int i = 0; i < 30000; ++i) { // about 3 MB of text, several chunks
        events.push_back({{"timestamp_ms", i}, {"type", "key_press"}, {"key", i % 2 ? "\u00e9" : "Key.shift"}});
    }
    const Json document = {{"metadata", {{"name", "big"}}}, {"events", events}};
    std::string joined;
    int chunks = 0;
    korvel::write_json(
        document,
        [&](std::string_view chunk) {
            joined += chunk;
            ++chunks;
        },
        "\r\n");
    EXPECT_EQ(joined, korvel::write_json(document, "\r\n"));
    EXPECT_GT(chunks, 1);
}

TEST(JsonRoundTrip, MacroTextIsReproducedByteForByte) {
    const std::string text = R"({
  "metadata": {
    "name": "Caf\u00e9 \ud83d\ude00",
    "created_at": "2024-05-01T12:30:00+00:00",
    "screen_width": 1920,
    "screen_height": 1080,
    "event_count": 4,
    "schema_version": 1,
    "custom": {
      "tags": [],
      "note": "a/b \"q\" \\ \t"
    }
  },
  "events": [
    {
      "timestamp_ms": 0,
      "type": "mouse_move",
      "x": 812,
      "y": 433.5
    },
    {
      "timestamp_ms": 25,
      "type": "mouse_click",
      "x": 812,
      "y": 433,
      "button": "left",
      "pressed": true
    },
    {
      "timestamp_ms": 40,
      "type": "mouse_scroll",
      "x": NaN,
      "y": 1e-05,
      "dx": 0.0,
      "dy": -1.0
    },
    {
      "timestamp_ms": 18446744073709551615,
      "type": "key_press",
      "key": "Key.shift"
    }
  ]
})";
    EXPECT_EQ(write_json(parse_json(text), "\n"), text);

    std::string crlf_text;
    for (char c : text) {
        crlf_text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(write_json(parse_json(crlf_text), "\r\n"), crlf_text);
}

TEST(JsonRoundTrip, DoublesReadBackExactly) {
    std::vector<double> values = {0.1,
                                  1.0 / 3.0,
                                  2.0 / 3.0,
                                  5e-324,
                                  2.2250738585072009e-308, // largest subnormal
                                  1e16,
                                  1e-5,
                                  9007199254740993.0, // rounds to 2^53
                                  9007199254740994.0,
                                  9007199254740996.0,
                                  123456789012345.67,
                                  -0.0,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest()};
    std::mt19937_64 random(20240501);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    for (double value : values) {
        const std::string text = write_json(Json::array({value}), "\n");
        SCOPED_TRACE(text);
        const Json back = parse_json(text);
        ASSERT_TRUE(back[0].is_number_float());
        EXPECT_TRUE(same_bits(back[0].get<double>(), value));
    }
    EXPECT_TRUE(std::isnan(parse_json(double_text(std::numeric_limits<double>::quiet_NaN())).get<double>()));
}

} // namespace
} // namespace korvel
