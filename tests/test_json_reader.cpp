// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/json_reader.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/colliding_names.h"

namespace korvel {
namespace {

using Json = nlohmann::ordered_json;
using Kind = Json::value_t;

std::vector<std::string> member_names(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [name, value] : object.items()) {
        names.push_back(name);
    }
    return names;
}

std::string parse_error_text(const std::string& text) {
    try {
        parse_json(text);
    } catch (const JsonParseError& error) {
        return error.what();
    }
    return "<no error>";
}

TEST(JsonReader, NumberKindFollowsTheWrittenForm) {
    struct Case {
        const char* text;
        Kind kind;
        double value;
    };
    const Case cases[] = {
        {"5", Kind::number_integer, 5},
        {"-0", Kind::number_integer, 0},
        {"5.0", Kind::number_float, 5},
        {"1e3", Kind::number_float, 1000},
        {"1E+3", Kind::number_float, 1000},
        {"-2.5e-3", Kind::number_float, -0.0025},
        {"0.1", Kind::number_float, 0.1},
        {"9007199254740993", Kind::number_integer, 9007199254740992.0}, // kept exactly as an integer
        {"9223372036854775807", Kind::number_integer, 9223372036854775807.0},
        {"9223372036854775808", Kind::number_unsigned, 9223372036854775808.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Json value = parse_json(c.text);
        EXPECT_EQ(value.type(), c.kind);
        EXPECT_EQ(value.get<double>(), c.value);
    }
    EXPECT_EQ(parse_json("9007199254740993").get<std::int64_t>(), 9007199254740993);
}

TEST(JsonReader, IntegerRangeEdges) {
    EXPECT_EQ(parse_json("-9223372036854775808").get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parse_json("18446744073709551615").get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(parse_error_text("18446744073709551616"), "integer out of range at line 1, column 1");
    EXPECT_EQ(parse_error_text("[-9223372036854775809]"), "integer out of range at line 1, column 2");
    EXPECT_EQ(parse_error_text("123456789012345678901234567890"), "integer out of range at line 1, column 1");
    // The same digits with a fraction are an ordinary double.
    EXPECT_DOUBLE_EQ(parse_json("18446744073709551616.0").get<double>(), 18446744073709551616.0);
}

TEST(JsonReader, DoublesAreCorrectlyRoundedAndUnderflowIsNotAnError) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
        {"5e-324", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"9007199254740993.0", 9007199254740992.0}, // halfway: rounds to even
        {"0.30000000000000004", 0.1 + 0.2},
        {"1e-400", 0.0},
        {"0.0000001e-320", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_json(c.text).get<double>(), c.value);
    }
    const double negative_underflow = parse_json("-1e-400").get<double>();
    EXPECT_EQ(negative_underflow, 0.0);
    EXPECT_TRUE(std::signbit(negative_underflow));
    EXPECT_TRUE(std::signbit(parse_json("-0.0").get<double>()));
}

TEST(JsonReader, NumbersTooLargeForADoubleAreRejected) {
    EXPECT_EQ(parse_error_text("1e400"), "number out of range at line 1, column 1");
    EXPECT_EQ(parse_error_text("[0, -1.5e99999999999999999999]"), "number out of range at line 1, column 5");
    EXPECT_EQ(parse_error_text("1.7976931348623159e308"), "number out of range at line 1, column 1");
    EXPECT_EQ(parse_json("0.0000000001e310").get<double>(), 1e300);
}

TEST(JsonReader, NonFiniteWordsAreNumbers) {
    const Json values = parse_json("[NaN, Infinity, -Infinity]");
    ASSERT_EQ(values.size(), 3u);
    for (const Json& value : values) {
        EXPECT_EQ(value.type(), Kind::number_float);
    }
    EXPECT_TRUE(std::isnan(values[0].get<double>()));
    EXPECT_EQ(values[1].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(values[2].get<double>(), -std::numeric_limits<double>::infinity());
}

TEST(JsonReader, ScalarsAndNestedContainersKeepTheirOrder) {
    const Json value = parse_json(" {\"z\": [true, false, null, \"s\", {}], \"a\": {\"y\": [], \"b\": 1}}\r\n");
    EXPECT_EQ(member_names(value), (std::vector<std::string>{"z", "a"}));
    EXPECT_EQ(member_names(value["a"]), (std::vector<std::string>{"y", "b"}));
    const Json& list = value["z"];
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], true);
    EXPECT_EQ(list[1], false);
    EXPECT_TRUE(list[2].is_null());
    EXPECT_EQ(list[3], "s");
    EXPECT_TRUE(list[4].is_object() && list[4].empty());
    EXPECT_TRUE(value["a"]["y"].is_array() && value["a"]["y"].empty());
}

TEST(JsonReader, RepeatedMemberKeepsFirstPositionAndTakesLastValue) {
    const Json value = parse_json(R"({"a": 1, "b": {"x": 0}, "c": 3, "a": [2], "b": "last", "a": {"k": true}})");
    EXPECT_EQ(member_names(value), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(value["a"], Json::parse(R"({"k": true})"));
    EXPECT_EQ(value["b"], "last");
    EXPECT_EQ(value["c"], 3);
}

TEST(JsonReader, RepeatedMembersInLargeObjects) {
    // Past the size where names are looked up through an index, including names that differ only late.
    std::string text = "{";
    for (int i = 0; i < 300; ++i) {
        text += "\"member_" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    }
    text += R"("member_7": "seven", "member_299": "last", "extra": {"member_7": 1}, "member_150": null})";
    const Json value = parse_json(text);
    ASSERT_EQ(value.size(), 301u);
    const std::vector<std::string> names = member_names(value);
    EXPECT_EQ(names[7], "member_7");
    EXPECT_EQ(names[299], "member_299");
    EXPECT_EQ(names[300], "extra");
    EXPECT_EQ(value["member_7"], "seven");
    EXPECT_EQ(value["member_299"], "last");
    EXPECT_TRUE(value["member_150"].is_null());
    EXPECT_EQ(value["member_8"], 8);
    EXPECT_EQ(value["extra"]["member_7"], 1);
}

TEST(JsonReader, NamesCraftedToCollideInAnUnkeyedHashLoad) {
    // Names that all fall into one run of slots of an index keyed by std::hash, some of them repeated.
    const auto names = test::std_hash_colliding_names(2'000, 6, 12, 32);
    std::string text = "{";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += '"' + names[i] + "\": " + std::to_string(i) + ", ";
    }
    text += '"' + names[5] + "\": \"again\", \"" + names.back() + "\": \"last\"}";
    const Json value = parse_json(text);
    EXPECT_EQ(member_names(value), names);
    EXPECT_EQ(value[names[5]], "again");
    EXPECT_EQ(value[names.back()], "last");
    EXPECT_EQ(value[names[6]], 6);
}

TEST(JsonReader, StringEscapesDecodeToUtf8) {
    struct Case {
        const char* text;
        std::string value;
    };
    const Case cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("Caf\u00e9")", "Caf\xC3\xA9"},
        {R"("\u00E9\u20ac")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uD83D\uDE00x")", "\xF0\x9F\x98\x80x"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {"\"raw Caf\xC3\xA9 \xF0\x9F\x98\x80\"", "raw Caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"\"\x7F\"", "\x7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_json(c.text).get<std::string>(), c.value);
    }
    EXPECT_EQ(member_names(parse_json(R"({"n\u00e4me": 1})")), (std::vector<std::string>{"n\xC3\xA4me"}));
}

TEST(JsonReader, ErrorsNameTheProblemAndItsPlace) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "unexpected end of text at line 1, column 1"},
        {" \n\t ", "unexpected end of text at line 2, column 3"},
        {"[1, 2", "unexpected end of text at line 1, column 6"},
        {"{\"a\": 1,", "unexpected end of text at line 1, column 9"},
        {"\xEF\xBB\xBF{}", "byte order mark is not allowed at line 1, column 1"},
        {"{} x", "unexpected text after the JSON value at line 1, column 4"},
        {"1 2", "unexpected text after the JSON value at line 1, column 3"},
        {"{\n  \"a\": 1,\n\n  \"b\": }", "unexpected character '}' at line 4, column 8"},
        {"[1,]", "unexpected character ']' at line 1, column 4"},
        {"[1 2]", "expected ',' or ']' in array at line 1, column 4"},
        {"{\"a\": 1 \"b\": 2}", "expected ',' or '}' in object at line 1, column 9"},
        {"{\"a\" 1}", "expected ':' after an object member name at line 1, column 6"},
        {"{'a': 1}", "expected a member name or '}' in object at line 1, column 2"},
        {"{\"a\": 1,}", "expected a member name after ',' in object at line 1, column 9"},
        {"{\"name\": \"abc", "unterminated string at line 1, column 10"},
        {"\"abc\\", "unterminated string at line 1, column 1"},
        {"\"a\nb\"", "raw control character U+000A in string at line 1, column 3"},
        {"\"\t\"", "raw control character U+0009 in string at line 1, column 2"},
        {"\"\\x\"", "invalid escape 'x' after '\\' in string at line 1, column 2"},
        {"\"\\u12G4\"", "expected four hexadecimal digits after '\\u' in string at line 1, column 2"},
        {"\"\\ud800\"", "lone surrogate U+D800 in string at line 1, column 2"},
        {"\"ab\\udc00\"", "lone surrogate U+DC00 in string at line 1, column 4"},
        {"\"\\ud800\\u0041\"", "lone surrogate U+D800 in string at line 1, column 2"},
        {"\"\\ud800\\ud800\"", "lone surrogate U+D800 in string at line 1, column 2"},
        {"01", "leading zeros are not allowed at line 1, column 1"},
        {"-01", "leading zeros are not allowed at line 1, column 1"},
        {"1.", "expected a digit after the decimal point at line 1, column 3"},
        {"1.e5", "expected a digit after the decimal point at line 1, column 3"},
        {"1e+", "expected a digit in the exponent at line 1, column 4"},
        {"-", "expected a digit after '-' at line 1, column 2"},
        {"-NaN", "expected a digit after '-' at line 1, column 2"},
        {"+1", "unexpected character '+' at line 1, column 1"},
        {"+Infinity", "unexpected character '+' at line 1, column 1"},
        {".5", "unexpected character '.' at line 1, column 1"},
        {"nan", "invalid literal at line 1, column 1"},
        {"Inf", "invalid literal at line 1, column 1"},
        {"[tru]", "invalid literal at line 1, column 2"},
        {"// note\n{}", "unexpected character '/' at line 1, column 1"},
        {"\x0C", "unexpected character U+000C at line 1, column 1"},
        {"\xC3\xA9", "unexpected character U+00E9 at line 1, column 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_error_text(c.text), c.message);
    }
}

TEST(JsonReader, ErrorPositionsCountLineBreaksAndCharacters) {
    struct Case {
        std::string text;
        std::size_t line;
        std::size_t column;
    };
    const Case cases[] = {
        {"[1,\r\n 2,\r\n x]", 3, 2},                        // CR LF is one line break
        {"[1,\r\r x]", 3, 2},                               // a lone CR is a line break of its own
        {"[1,\n\r\n\r x]", 4, 2},                           // LF, CR LF, CR
        {"{\"caf\xC3\xA9\": 1 x}", 1, 12},                  // 'é' is one column, not two
        {"[\"\xF0\x9F\x98\x80\xE2\x82\xAC\", 1 2]", 1, 10}, // a 4-byte and a 3-byte character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_json(c.text);
            ADD_FAILURE() << "no error";
        } catch (const JsonParseError& error) {
            EXPECT_EQ(error.line(), c.line);
            EXPECT_EQ(error.column(), c.column);
            EXPECT_TRUE(std::string(error.what())
                            .ends_with(" at line " + std::to_string(c.line) + ", column " + std::to_string(c.column)))
                << error.what();
        }
    }
}

TEST(JsonReader, NestingDepthIsLimited) {
    const auto arrays = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    Json deepest = parse_json(arrays(MAX_JSON_DEPTH));
    for (std::size_t level = 1; level < MAX_JSON_DEPTH; ++level) {
        ASSERT_EQ(deepest.size(), 1u);
        deepest = Json(deepest[0]);
    }
    EXPECT_TRUE(deepest.is_array() && deepest.empty());
    EXPECT_EQ(parse_error_text(arrays(MAX_JSON_DEPTH + 1)), "nesting deeper than 512 levels at line 1, column 513");

    // Objects count as levels too.
    std::string objects;
    for (std::size_t level = 0; level < MAX_JSON_DEPTH; ++level) {
        objects += "{\"k\":";
    }
    EXPECT_EQ(parse_error_text(objects + "[]"), "nesting deeper than 512 levels at line 1, column 2561");
    EXPECT_NO_THROW(parse_json(objects + "0" + std::string(MAX_JSON_DEPTH, '}')));
}

TEST(JsonReader, VeryDeepInputIsAnErrorNotACrash) {
    EXPECT_EQ(parse_error_text(std::string(100000, '[')), "nesting deeper than 512 levels at line 1, column 513");
    EXPECT_EQ(parse_error_text(std::string(100000, '[') + std::string(100000, ']')),
              "nesting deeper than 512 levels at line 1, column 513");
}

TEST(JsonParseError, CarriesLineAndColumn) {
    const JsonParseError error("unexpected character 'x'", 4, 7);
    EXPECT_STREQ(error.what(), "unexpected character 'x' at line 4, column 7");
    EXPECT_EQ(error.line(), 4u);
    EXPECT_EQ(error.column(), 7u);
}

} // namespace
} // namespace korvel
