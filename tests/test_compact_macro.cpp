// SPDX-License-Identifier: GPL-3.0-or-later
// The compact macro against the tree: for every text, reading compactly and validating gives what parse_json
// and validate_macro give (the same tree, or the same exception with the same message), and the compact
// writer gives write_json's bytes. Also which events become records, appending, memory and the files.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/document/compact_reader.h"
#include "app/document/compact_writer.h"
#include "app/document/json_reader.h"
#include "app/document/json_writer.h"
#include "app/document/macro_schema.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

using test::PrintTo;
using Json = nlohmann::ordered_json;

// "\n" and "\r\n" are what files use; the others take the writer's general path or odd indentation.
constexpr std::array<std::string_view, 5> LINE_TERMINATORS = {"\n", "\r\n", "\r", "", "\t "};

// Equal as trees and in number forms: nlohmann's == takes 10 for 10.0 and never NaN for NaN.
bool same_tree(const Json& a, const Json& b) {
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
    case Json::value_t::object: {
        if (a.size() != b.size()) {
            return false;
        }
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (i.key() != j.key() || !same_tree(*i, *j)) {
                return false;
            }
        }
        return true;
    }
    case Json::value_t::array:
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_tree(a[i], b[i])) {
                return false;
            }
        }
        return true;
    case Json::value_t::number_float: {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
    }
    default:
        return a == b;
    }
}

// What one path made of a text: its error ("" when there is none, else the exception's type and message),
// the tree it read and the texts it writes, one for each line terminator.
struct Outcome {
    std::string error;
    std::size_t line = 0;
    std::size_t column = 0;
    bool parsed = false;
    Json document;
    std::vector<std::string> texts;
};

Outcome outcome_of(const std::function<void(Outcome&)>& steps) {
    Outcome outcome;
    try {
        steps(outcome);
    } catch (const JsonParseError& error) {
        outcome.error = std::string("JsonParseError: ") + error.what();
        outcome.line = error.line();
        outcome.column = error.column();
    } catch (const InvalidJsonError& error) {
        outcome.error = std::string("InvalidJsonError: ") + error.what();
    } catch (const MacroValidationError& error) {
        outcome.error = std::string("MacroValidationError: ") + error.what();
    } catch (const ConversionError& error) {
        outcome.error = std::string("ConversionError: ") + error.what();
    } catch (const JsonEncodingError& error) {
        outcome.error = std::string("JsonEncodingError: ") + error.what();
    } catch (const FileSystemError& error) {
        outcome.error = std::string("FileSystemError: ") + error.what();
    } catch (const TextDecodingError& error) {
        outcome.error = std::string("TextDecodingError: ") + error.what();
    }
    return outcome;
}

Outcome tree_path(std::string_view text) {
    return outcome_of([&](Outcome& outcome) {
        outcome.document = parse_json(text);
        outcome.parsed = true;
        for (const std::string_view terminator : LINE_TERMINATORS) {
            outcome.texts.push_back(write_json(outcome.document, terminator));
        }
        validate_macro(outcome.document);
    });
}

Outcome compact_path(std::string_view text) {
    return outcome_of([&](Outcome& outcome) {
        const CompactMacro macro = parse_compact_macro(text);
        outcome.document = macro.to_document();
        outcome.parsed = true;
        for (const std::string_view terminator : LINE_TERMINATORS) {
            outcome.texts.push_back(write_compact_macro(macro, terminator));
        }
        validate_compact_macro(macro);
    });
}

std::string shown(std::string_view terminator) {
    return Json(std::string(terminator)).dump();
}

void expect_same_outcome(const Outcome& compact, const Outcome& tree) {
    EXPECT_EQ(compact.error, tree.error);
    EXPECT_EQ(compact.line, tree.line);
    EXPECT_EQ(compact.column, tree.column);
    ASSERT_EQ(compact.parsed, tree.parsed);
    EXPECT_TRUE(same_tree(compact.document, tree.document)) << compact.document.dump() << "\n" << tree.document.dump();
    ASSERT_EQ(compact.texts.size(), tree.texts.size());
    for (std::size_t i = 0; i < tree.texts.size(); ++i) {
        EXPECT_EQ(compact.texts[i], tree.texts[i]) << "line terminator " << shown(LINE_TERMINATORS[i]);
    }
}

void expect_same_outcome(std::string_view text) {
    expect_same_outcome(compact_path(text), tree_path(text));
}

std::string metadata(std::size_t event_count) {
    return R"("metadata": {"name": "m", "created_at": "2026-01-01T00:00:00+00:00", "screen_width": 800,
      "screen_height": 600, "event_count": )" +
           std::to_string(event_count) + R"(, "schema_version": 1})";
}

// A macro holding these event texts, its event_count right.
std::string macro_text(const std::vector<std::string>& events) {
    std::string list;
    for (const std::string& event : events) {
        list += (list.empty() ? "" : ",\n    ") + event;
    }
    return "{" + metadata(events.size()) + ",\n  \"events\": [" + list + "]}";
}

std::string move_at(std::uint64_t timestamp, const std::string& x = "1", const std::string& y = "2") {
    return R"({"timestamp_ms": )" + std::to_string(timestamp) + R"(, "type": "mouse_move", "x": )" + x + R"(, "y": )" +
           y + "}";
}

std::string click(const std::string& button, bool pressed) {
    return R"({"timestamp_ms": 5, "type": "mouse_click", "x": 3, "y": 4, "button": ")" + button + R"(", "pressed": )" +
           (pressed ? "true" : "false") + "}";
}

std::string scroll(const std::string& dx, const std::string& dy) {
    return R"({"timestamp_ms": 5, "type": "mouse_scroll", "x": 3, "y": 4, "dx": )" + dx + R"(, "dy": )" + dy + "}";
}

std::string key(const std::string& type, const std::string& quoted_text) {
    return R"({"timestamp_ms": 9, "type": ")" + type + R"(", "key": )" + quoted_text + "}";
}

std::string nested_lists(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// The document as the tree writer lays it out, with the given line terminator.
std::string saved_layout(const std::string& text, std::string_view terminator) {
    return write_json(parse_json(text), terminator);
}

struct TextCase {
    std::string label;
    std::string text;
};

class CompactAgainstTree : public ::testing::TestWithParam<TextCase> {};

TEST_P(CompactAgainstTree, ReadsValidatesAndWritesAlike) {
    expect_same_outcome(GetParam().text);
}

const std::vector<std::string> EVERY_CANONICAL_FORM = {
    move_at(0, "812", "433"),
    move_at(0, "-9223372036854775808", "9223372036854775807"),
    move_at(1, "-0", "0"),
    click("left", true),
    click("right", false),
    click("middle", true),
    click("unknown", false),
    scroll("0.0", "-1.0"),
    scroll("2.5", "1e-05"),
    scroll("-0.0", "1E2"),
    scroll("10000.9", "-10000.9"),
    scroll("0.1e1", "123456789e-13"),
    scroll("1e-400", "-1e-400"),
    key("key_press", R"("Key.shift")"),
    key("key_release", R"("Key.shift")"),
    key("key_press", "\"\xC3\xA9\""),
    key("key_press", R"("/ {}[],:")"),
    move_at(9223372036854775807ULL),
    move_at(9223372036854775808ULL),
    move_at(18446744073709551615ULL),
};

std::vector<TextCase> text_cases() {
    std::vector<TextCase> cases = {
        // Canonical events, laid out in every way JSON allows.
        {"canonical_forms", macro_text(EVERY_CANONICAL_FORM)},
        {"canonical_saved_lf", saved_layout(macro_text(EVERY_CANONICAL_FORM), "\n")},
        {"canonical_saved_crlf", saved_layout(macro_text(EVERY_CANONICAL_FORM), "\r\n")},
        {"canonical_no_white_space", parse_json(macro_text(EVERY_CANONICAL_FORM)).dump()},
        {"canonical_odd_white_space",
         "\r\n\t{ \"metadata\"\t:\r" + parse_json("{" + metadata(2) + "}")["metadata"].dump() +
             " ,\n\"events\" :[ \t{\r\n\"timestamp_ms\"\r:\t0 ,\"type\"\n:\n\"key_press\"\t,\"key\" : \"a\"\n}\r,\n"
             "{ \"timestamp_ms\" :1,\"type\":\"mouse_click\" ,\"x\": -3 ,\"y\" :4,\"button\":\"left\",\"pressed\""
             ":false }\n\t] } \r\n "},
        {"no_events", macro_text({})},

        // Events kept whole: every departure from the recorder's form.
        {"irregular_events",
         macro_text({
             R"({"type": "mouse_move", "timestamp_ms": 0, "x": 1, "y": 2})",
             R"({"timestamp_ms": 0, "type": "mouse_move", "y": 2, "x": 1})",
             R"({"timestamp_ms": 0, "type": "mouse_move", "x": 1, "y": 2, "note": "mine"})",
             R"({"timestamp_ms": 0, "type": "mouse_move", "x": 10.0, "y": 1e2})",
             R"({"timestamp_ms": 0, "type": "mouse_move", "x": 812.5, "y": -0.0})",
             R"({"timestamp_ms": 0, "type": "mouse_move", "x": 1, "y": 2, "x": 7})",
             R"({"timestamp_ms": 0, "type": "mouse_move", "x": 1, "x": 2, "y": 3})",
             R"({"timestamp_ms": 1, "type": "mouse_click", "x": 1, "y": 2, "button": "unknown", "pressed": true,
                 "side_button": "back"})",
             R"({"timestamp_ms": 1, "type": "mouse_click", "x": 1, "y": 2, "pressed": true})",
             R"({"timestamp_ms": 1, "type": "mouse_click", "x": 1, "y": 2, "pressed": false, "button": "left"})",
             scroll("0", "1"),
             scroll("0.0", "-1"),
             key("key_press", R"("\u00e9")"),
             key("key_press", R"("Key.shift\/")"),
             key("key_release", R"("tab\there")"),
             R"({"timestamp_ms": 10, "type": "key_press", "key": "a", "pressure": [NaN, Infinity, -Infinity, null,
                 {"deep": [1, 2.5, "three"]}]})",
             R"({"timestamp_ms" : 10, "type": "key_press", "key": "a", "key": "b"})",
             R"({"timestamp_ms": 10, "type": "key_press"   ,   "key": "a"   }  )",
         })},
        {"recorder_side_buttons",
         macro_text({R"({"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2, "button": "unknown",
                         "pressed": true, "side_button": "back"})",
                     R"({"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2, "button": "unknown",
                         "pressed": false, "side_button": "forward"})"})},

        // The document around the events.
        {"members_around_events",
         R"({"first": {"a": [1, 2.0, "x"]}, "events": [], "metadata": {"name": "m", "created_at": "t",
             "screen_width": 8, "screen_height": 6, "event_count": 0, "extra": {"k": [true, false, null]}},
             "last": "top-level members survive too"})"},
        {"events_twice_lists", "{" + metadata(1) + R"(, "events": [)" + move_at(0) + "," + move_at(1) +
                                   R"(], "x": 1, "events": [)" + key("key_press", "\"b\"") + "]}"},
        {"events_list_then_number", "{" + metadata(1) + R"(, "events": [)" + move_at(0) + R"(], "events": 5})"},
        {"events_number_then_list", "{" + metadata(1) + R"(, "events": 5, "events": [)" + move_at(0) + "]}"},
        {"events_object", "{" + metadata(0) + R"(, "events": {"0": {}}})"},
        {"events_missing", "{" + metadata(0) + "}"},
        {"metadata_twice",
         R"({"metadata": {"name": "first"}, "events": [], "metadata": {"name": "m", "created_at": "t",
             "screen_width": 8, "screen_height": 6, "event_count": 0}})"},
        {"metadata_after_events", R"({"events": [)" + move_at(3) + "], " + metadata(1) + "}"},
        {"count_announced_too_high", "{" + metadata(1000000000) + R"(, "events": [)" + move_at(3) + "]}"},
        {"monitors",
         R"({"metadata": {"name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6, "event_count": 1,
             "monitors": [{"x": 0, "y": 0, "width": 8, "height": 6, "scale": 1.5, "primary": true}]},
             "events": [)" +
             move_at(0) + "]}"},
        {"large_member_value",
         R"({"metadata": {"name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6, "event_count": 0,
             "history": )" +
             parse_json(macro_text(std::vector<std::string>(200, move_at(0))))["events"].dump() +
             R"(}, "events": []})"},
        {"empty_object", "{}"},
        {"empty_object_spaced", " {\n} "},

        // Documents that are no object.
        {"list", "[]"},
        {"list_of_events", "[" + move_at(0) + "]"},
        {"string", R"("macro")"},
        {"number", "5"},
        {"null", "null"},

        // JSON errors, outside and inside the events.
        {"empty_text", ""},
        {"only_white_space", " \r\n\t"},
        {"byte_order_mark", "\xEF\xBB\xBF" + macro_text({move_at(0)})},
        {"text_after_document", macro_text({move_at(0)}) + " {}"},
        {"unclosed_document", "{" + metadata(0) + R"(, "events": [])"},
        {"unclosed_events", "{" + metadata(1) + R"(, "events": [)" + move_at(0)},
        {"cut_inside_event", "{" + metadata(1) + R"(, "events": [{"timestamp_ms": 0, "type": "mouse_move", "x": )"},
        {"comma_before_bracket", "{" + metadata(1) + R"(, "events": [)" + move_at(0) + ",]}"},
        {"events_without_comma", "{" + metadata(2) + R"(, "events": [)" + move_at(0) + " " + move_at(1) + "]}"},
        {"events_semicolon", "{" + metadata(2) + R"(, "events": [)" + move_at(0) + ";" + move_at(1) + "]}"},
        {"member_without_colon", R"({"metadata" {}, "events": []})"},
        {"member_name_missing", R"({"events": [], })"},
        {"member_name_number", R"({"events": [], 5: 1})"},
        {"member_name_bad_escape", R"({"events": [], "a\q": 1})"},
        {"members_without_comma", R"({"events": [] "metadata": {}})"},
        {"first_member_not_a_name", R"({ ] })"},
        {"leading_zero_x", macro_text({move_at(0, "01")})},
        {"timestamp_beyond_64_bits",
         macro_text({R"({"timestamp_ms": 18446744073709551616, "type": "mouse_move", "x": 1, "y": 2})"})},
        {"x_below_64_bits", macro_text({move_at(0, "-9223372036854775809")})},
        {"dx_too_large_for_double", macro_text({scroll("1e400", "0.0")})},
        {"dx_point_without_digit", macro_text({scroll("1.", "0.0")})},
        {"dx_exponent_without_digit", macro_text({scroll("1e+", "0.0")})},
        {"dx_minus_alone", macro_text({scroll("-", "0.0")})},
        {"pressed_misspelt",
         macro_text(
             {R"({"timestamp_ms": 5, "type": "mouse_click", "x": 3, "y": 4, "button": "left", "pressed": tru})"})},
        {"key_unterminated", "{" + metadata(1) + R"(, "events": [{"timestamp_ms": 0, "type": "key_press", "key": "a)"},
        {"key_raw_tab", macro_text({key("key_press", "\"a\tb\"")})},
        {"key_bad_escape", macro_text({key("key_press", R"("a\x")")})},
        {"key_lone_surrogate", macro_text({key("key_press", R"("\ud800")")})},
        {"key_short_unicode_escape", macro_text({key("key_press", R"("\u12")")})},
        {"type_unterminated", "{" + metadata(1) + R"(, "events": [{"timestamp_ms": 0, "type": "mouse_move)"},
        {"json_error_after_bad_event",
         macro_text({R"({"timestamp_ms": -1, "type": "mouse_move", "x": 1, "y": 2})", move_at(0, "1", "[1,]")})},
        {"json_error_after_events", macro_text({R"({"type": "nonsense"})"}) + ","},
        {"json_error_in_member_after_events", R"({"events": [{}], "metadata": {"name": tru}})"},
        {"nesting_at_limit_in_event",
         macro_text({R"({"timestamp_ms": 0, "type": "key_press", "key": "a", "deep": )" + nested_lists(509) + "}"})},
        {"nesting_beyond_limit_in_event",
         macro_text({R"({"timestamp_ms": 0, "type": "key_press", "key": "a", "deep": )" + nested_lists(510) + "}"})},
        {"nesting_at_limit_in_events", macro_text({nested_lists(510)})},
        {"nesting_beyond_limit_in_events", macro_text({nested_lists(511)})},
        {"nesting_at_limit_in_member", R"({"deep": )" + nested_lists(511) + R"(, "events": []})"},
        {"nesting_beyond_limit_in_member", R"({"deep": )" + nested_lists(512) + R"(, "events": []})"},

        // Validation errors, one at each step of the validator, then several at once (the first one counts).
        {"metadata_missing", R"({"events": []})"},
        {"metadata_list", R"({"metadata": [], "events": []})"},
        {"metadata_missing_name", R"({"metadata": {"created_at": "t"}, "events": []})"},
        {"metadata_missing_count",
         R"({"metadata": {"name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6}, "events": []})"},
        {"screen_width_text",
         R"({"metadata": {"name": "m", "created_at": "t", "screen_width": "wide", "screen_height": 6,
             "event_count": 0}, "events": []})"},
        {"screen_height_zero",
         R"({"metadata": {"name": "m", "created_at": "t", "screen_width": 8, "screen_height": 0, "event_count": 0},
             "events": []})"},
        {"monitors_empty",
         R"({"metadata": {"name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6, "event_count": 0,
             "monitors": []}, "events": []})"},
        {"screen_error_before_monitors_error",
         R"({"metadata": {"name": "m", "created_at": "t", "screen_width": 8, "screen_height": -6, "event_count": 0,
             "monitors": 5}, "events": []})"},
        {"monitors_error_before_count_error",
         R"({"metadata": {"name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6, "event_count": 7,
             "monitors": [{"x": 0}]}, "events": []})"},
        {"count_text",
         R"({"metadata": {"name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6,
             "event_count": "one"}, "events": []})"},
        {"count_as_text_matches",
         R"({"metadata": {"name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6,
             "event_count": " 1 "}, "events": [)" +
             move_at(0) + "]}"},
        {"count_negative",
         R"({"metadata": {"name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6,
             "event_count": -1}, "events": []})"},
        {"count_mismatch", "{" + metadata(3) + R"(, "events": [)" + move_at(0) + "]}"},
        {"event_not_object", macro_text({move_at(0), "5"})},
        {"event_type_unknown", macro_text({R"({"timestamp_ms": 0, "type": "mouse_jump", "x": 1, "y": 2})"})},
        {"event_timestamp_negative", macro_text({R"({"timestamp_ms": -1, "type": "mouse_move", "x": 1, "y": 2})"})},
        {"event_timestamp_fraction", macro_text({R"({"timestamp_ms": 1.5, "type": "mouse_move", "x": 1, "y": 2})"})},
        {"event_x_beyond_int64", macro_text({move_at(0, "9223372036854775808")})},
        {"event_x_infinite", macro_text({move_at(0, "Infinity")})},
        {"event_y_text", macro_text({move_at(0, "1", "\"2\"")})},
        {"event_button_unknown", macro_text({click("Left", true)})},
        {"event_pressed_number",
         macro_text({R"({"timestamp_ms": 5, "type": "mouse_click", "x": 3, "y": 4, "button": "left", "pressed": 1})"})},
        {"event_side_button_unknown",
         macro_text({R"({"timestamp_ms": 5, "type": "mouse_click", "x": 3, "y": 4, "button": "unknown",
                         "pressed": true, "side_button": "thumb"})"})},
        {"event_dx_too_many_notches", macro_text({scroll("10001.0", "0.0")})},
        {"event_dy_not_a_number", macro_text({scroll("0.0", "NaN")})},
        {"event_dy_minus_infinity", macro_text({scroll("0.0", "-Infinity")})},
        {"event_key_empty", macro_text({key("key_press", R"("")")})},
        {"event_key_number", macro_text({key("key_release", "7")})},
        {"events_unsorted", macro_text({move_at(5), move_at(4)})},
        {"events_unsorted_after_unsigned", macro_text({move_at(9223372036854775808ULL), move_at(4)})},
        {"first_bad_event_counts", macro_text({move_at(0), key("key_press", R"("")"), click("Left", true)})},
        {"unsorted_before_bad_event", macro_text({move_at(5), move_at(4), key("key_press", R"("")")})},
        {"bad_event_before_unsorted", macro_text({move_at(5), key("key_press", R"("")"), move_at(4)})},
        {"metadata_error_before_event_error",
         R"({"events": [{"type": "nonsense"}], "metadata": {"name": "m", "created_at": "t"}})"},
        {"count_error_before_event_error", "{" + metadata(5) + R"(, "events": [{"type": "nonsense"}]})"},
    };
    // Many members: the general reader's index of names takes over from its linear scan past 16.
    std::string many = "{";
    for (int i = 0; i < 40; ++i) {
        many += "\"m" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    }
    many += metadata(1) + R"(, "events": [)" + move_at(0) + R"(], "m3": "again", "m39": [], "events": [)" + move_at(1) +
            "]}";
    cases.push_back({"many_members", many});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Texts, CompactAgainstTree, ::testing::ValuesIn(text_cases()), test::ByLabel{});

TEST(CompactAgainstTree, EveryFileOfTheTestData) {
    std::size_t files = 0;
    for (const char* folder : {"fuzz-regressions", ""}) {
        for (const auto& entry : std::filesystem::directory_iterator(test::data_file(folder))) {
            if (!entry.is_regular_file()) {
                continue;
            }
            SCOPED_TRACE(entry.path().string());
            expect_same_outcome(test::read_bytes(entry.path()));
            ++files;
        }
    }
    EXPECT_GT(files, 0u); // the folders were found
}

// Which events the reader keeps as records: the recorder's forms, whether read from text or from a tree.
TEST(CompactMacroRecords, HoldTheRecordersFormsAndKeepEveryOtherEventWhole) {
    struct Form {
        std::string event;
        bool record;
    };
    const std::vector<Form> forms = {
        {move_at(0, "-4", "5"), true},
        {click("middle", false), true},
        {scroll("-0.0", "3.0"), true},
        {key("key_release", "\"Key.ctrl_l\""), true},
        {key("key_press", R"("\u00e9")"), true}, // an escape leaves the tree canonical
        {move_at(9223372036854775808ULL), true},
        {move_at(0, "1.0"), false},
        {scroll("0", "1.0"), false},
        {R"({"timestamp_ms": 0, "type": "mouse_move", "x": 1, "y": 2, "z": 3})", false},
        {R"({"timestamp_ms": 1, "type": "mouse_click", "x": 1, "y": 2, "button": "unknown", "pressed": true,
            "side_button": "back"})",
         false},
        {key("key_press", R"("")"), false},
        {move_at(0, "9223372036854775808"), false},
        {"[]", false},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.event);
        const std::string text = macro_text({form.event, key("key_press", "\"z\"")});
        for (const CompactMacro& macro : {parse_compact_macro(text), CompactMacro::from_document(parse_json(text))}) {
            ASSERT_EQ(macro.size(), 2u);
            EXPECT_EQ(macro.irregular_event(0) == nullptr, form.record);
            EXPECT_EQ(macro.record(0).kind == CompactKind::irregular, !form.record);
            EXPECT_TRUE(same_tree(macro.event(0), parse_json(form.event)));
            EXPECT_EQ(macro.text(macro.record(1).text), "z");
        }
    }
    const CompactMacro macro = parse_compact_macro(macro_text({click("right", true), scroll("0.5", "-2.0")}));
    EXPECT_EQ(macro.text(macro.record(0).text), "right");
    EXPECT_TRUE(macro.record(0).pressed());
    EXPECT_EQ(macro.record(0).x, 3);
    EXPECT_EQ(macro.record(1).dx, 0.5);
    EXPECT_EQ(macro.record(1).dy, -2.0);
}

TEST(CompactMacroRecords, KeyTextsAreHeldOnce) {
    std::vector<std::string> events;
    for (int i = 0; i < 1000; ++i) {
        events.push_back(key(i % 2 == 0 ? "key_press" : "key_release", i % 4 < 2 ? "\"a\"" : "\"Key.space\""));
    }
    const CompactMacro macro = parse_compact_macro(macro_text(events));
    EXPECT_EQ(macro.text_count(), CompactMacro::BUTTON_IDS + 2);
    EXPECT_EQ(macro.record(0).text, macro.record(1).text);
    EXPECT_NE(macro.record(0).text, macro.record(2).text);
}

// A recording appended event by event is the document create_macro makes of the same events.
TEST(CompactMacroAppend, BuildsWhatCreateMacroBuilds) {
    const std::vector<MacroEvent> events = {
        {{"timestamp_ms", 0}, {"type", "mouse_move"}, {"x", 10}, {"y", 20}},
        {{"timestamp_ms", 4}, {"type", "mouse_click"}, {"x", 10}, {"y", 20}, {"button", "left"}, {"pressed", true}},
        {{"timestamp_ms", 6},
         {"type", "mouse_click"},
         {"x", 10},
         {"y", 20},
         {"button", "unknown"},
         {"pressed", true},
         {"side_button", "forward"}},
        {{"timestamp_ms", 9}, {"type", "mouse_scroll"}, {"x", 10}, {"y", 20}, {"dx", 0.0}, {"dy", -1.0}},
        {{"timestamp_ms", 12}, {"type", "key_press"}, {"key", "Key.shift"}},
    };
    const MacroDocument expected = create_macro("take", 800, 600, events, "2026-01-01T00:00:00+00:00");

    CompactMacro macro = CompactMacro::from_document(create_macro("take", 800, 600, {}, "2026-01-01T00:00:00+00:00"));
    for (const MacroEvent& event : events) {
        macro.append(normalize_event(event));
    }
    macro.metadata()["event_count"] = macro.size();
    EXPECT_TRUE(same_tree(macro.to_document(), expected));
    EXPECT_NO_THROW(validate_compact_macro(macro));
    EXPECT_EQ(write_compact_macro(macro, "\n"), write_json(expected, "\n"));
    EXPECT_EQ(macro.irregular_event(2)->at("side_button"), "forward");

    CompactMacro listless = CompactMacro::from_document(Json::array());
    EXPECT_THROW(listless.append(events[0]), std::logic_error);
}

// Erasing takes out one event wherever it lies, a record or a tree, at the edges of the storage chunks too,
// and leaves the others as they were.
TEST(CompactMacroEdits, EraseTakesOutOneEventAndKeepsTheRest) {
    std::vector<MacroEvent> events;
    for (std::uint64_t i = 0; i < 20000; ++i) {
        MacroEvent event = {{"timestamp_ms", i}, {"type", "mouse_move"}, {"x", i % 800}, {"y", 2}};
        if (i % 7 == 0) {
            event["note"] = i; // kept whole
        }
        events.push_back(std::move(event));
    }
    MacroDocument document = create_macro("m", 800, 600, events);
    CompactMacro macro = CompactMacro::from_document(document);
    for (const std::size_t index : {19999u, 16384u, 16383u, 14u, 7u, 0u}) {
        macro.erase(index);
        document["events"].erase(index);
    }
    document["metadata"]["event_count"] = macro.metadata()["event_count"] = macro.size();
    EXPECT_EQ(write_compact_macro(macro, "\n"), write_json(document, "\n"));
    EXPECT_EQ(macro.irregular_event(18)->at("note"), 21) << "the slots of the others stay theirs";
}

TEST(CompactMacroEdits, ANewSkeletonMustHoldAnEmptyEventList) {
    CompactMacro macro = CompactMacro::events_only();
    macro.append({{"timestamp_ms", 0}, {"type", "key_press"}, {"key", "a"}});
    for (const char* skeleton : {"[]", R"({"metadata": {}})", R"({"events": [1]})", R"({"events": {}})"}) {
        EXPECT_THROW(macro.replace_skeleton(parse_json(skeleton)), std::logic_error) << skeleton;
    }
    MacroDocument document = create_macro("m", 800, 600, {}, "2026-01-01T00:00:00+00:00");
    document["metadata"]["event_count"] = 1;
    macro.replace_skeleton(document);
    EXPECT_NO_THROW(validate_compact_macro(macro));
    EXPECT_EQ(macro.to_document()["events"][0]["key"], "a");
}

// Records are what make the form compact: far below the tree's several hundred bytes an event.
TEST(CompactMacroMemory, CanonicalEventsTakeAboutOneRecordEach) {
    std::vector<std::string> events;
    for (std::uint64_t i = 0; i < 10000; ++i) {
        events.push_back(i % 10 == 9 ? key("key_press", "\"Key.shift\"") : move_at(i, std::to_string(i % 1920)));
    }
    const CompactMacro macro = parse_compact_macro(macro_text(events));
    EXPECT_LE(macro.memory_bytes(), 10000 * sizeof(CompactEvent) + 4096);
}

// A tree built in memory can hold what no text gives: text that is not UTF-8, and an unsigned timestamp.
TEST(CompactWriter, FailsAndWritesAsWriteJsonForTreesBuiltInMemory) {
    const auto with_keys = [](const std::string& name, const std::vector<std::string>& keys) {
        std::vector<MacroEvent> events;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            events.push_back({{"timestamp_ms", i}, {"type", "key_press"}, {"key", keys[i]}});
        }
        MacroDocument document = create_macro("take", 8, 6, {}, "t");
        document["metadata"]["name"] = name;
        document["events"] = events;
        document["metadata"]["event_count"] = events.size();
        return document;
    };
    const std::vector<MacroDocument> documents = {
        with_keys("take", {"a", "ab\xFF", "b", "\xC3"}),
        with_keys("bad \xE2\x82", {"a", "\xFF"}),
        with_keys("take", {"a", "b"}),
    };
    for (const MacroDocument& document : documents) {
        const Outcome tree = outcome_of([&](Outcome& outcome) {
            outcome.parsed = true;
            outcome.document = document;
            outcome.texts.push_back(write_json(document, "\n"));
        });
        const Outcome compact = outcome_of([&](Outcome& outcome) {
            const CompactMacro macro = CompactMacro::from_document(document);
            outcome.parsed = true;
            outcome.document = macro.to_document();
            outcome.texts.push_back(write_compact_macro(macro, "\n"));
        });
        EXPECT_EQ(compact.error, tree.error);
        EXPECT_EQ(compact.texts, tree.texts);
        EXPECT_TRUE(same_tree(compact.document, tree.document));
    }
    EXPECT_NE(outcome_of([&](Outcome& outcome) { outcome.texts.push_back(write_json(documents[0])); }).error, "");
}

TEST(CompactWriter, HandsOverPiecesOfAboutAChunk) {
    std::vector<std::string> events;
    for (std::uint64_t i = 0; i < 40000; ++i) {
        events.push_back(i % 100 == 0 ? R"({"timestamp_ms": )" + std::to_string(i) +
                                            R"(, "type": "mouse_move", "x": 1.5, "y": 2})"
                                      : move_at(i, std::to_string(i)));
    }
    const std::string text = macro_text(events);
    const CompactMacro macro = parse_compact_macro(text);
    for (const std::string_view terminator : {std::string_view("\n"), std::string_view("\r\n")}) {
        std::vector<std::size_t> pieces;
        std::string joined;
        write_compact_macro(
            macro,
            [&](std::string_view piece) {
                pieces.push_back(piece.size());
                joined += piece;
            },
            terminator);
        EXPECT_EQ(joined, write_json(parse_json(text), terminator));
        ASSERT_GE(pieces.size(), 3u);
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            EXPECT_GE(pieces[i], JSON_CHUNK_BYTES);
            EXPECT_LT(pieces[i], JSON_CHUNK_BYTES + 4096);
        }
    }
}

// The file functions against load_macro and save_macro: the same errors and the same bytes on disk.
TEST(CompactFiles, LoadAndSaveAsTheTreeFunctions) {
    test::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"valid.json", saved_layout(macro_text(EVERY_CANONICAL_FORM), "\r\n")},
        {"broken.json", macro_text({move_at(0)}) + "]"},
        {"invalid.json", macro_text({move_at(5), move_at(4)})},
        {"latin1.json", "{\"metadata\": \"caf\xE9\"}"},
    };
    for (const auto& [name, bytes] : files) {
        test::write_bytes(dir / name, bytes);
    }
    for (const std::string name : {"valid.json", "broken.json", "invalid.json", "latin1.json", "missing.json", "."}) {
        SCOPED_TRACE(name);
        const auto path = dir / name;
        const Outcome tree = outcome_of([&](Outcome& outcome) {
            outcome.document = load_macro(path);
            outcome.parsed = true;
        });
        const Outcome compact = outcome_of([&](Outcome& outcome) {
            outcome.document = load_compact_macro(path).to_document();
            outcome.parsed = true;
        });
        EXPECT_EQ(compact.error, tree.error);
        EXPECT_NE(compact.error.empty(), name != "valid.json");
        EXPECT_TRUE(same_tree(compact.document, tree.document));
    }

    const CompactMacro macro = load_compact_macro(dir / "valid.json");
    save_compact_macro(dir / "compact.json", macro);
    save_macro(dir / "tree.json", load_macro(dir / "valid.json"));
    EXPECT_EQ(test::read_bytes(dir / "compact.json"), test::read_bytes(dir / "tree.json"));

    const CompactMacro invalid = parse_compact_macro(files[2].second);
    const Outcome refused = outcome_of([&](Outcome&) { save_compact_macro(dir / "compact.json", invalid); });
    EXPECT_EQ(refused.error, "MacroValidationError: events must be sorted by timestamp_ms");
    EXPECT_EQ(test::read_bytes(dir / "compact.json"), test::read_bytes(dir / "tree.json"));
}

} // namespace
} // namespace korvel
