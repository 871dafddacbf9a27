// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving macro files on disk: every validation message from a real file, the error kinds of
// unreadable and undecodable files, byte-exact round trips, and saves that never destroy the old file.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#ifdef _WIN32
#include "app/base/windows_api.h"
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "app/document/json_writer.h"
#include "app/document/macro_schema.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

using test::PrintTo;

using test::TempDir;
using Json = nlohmann::ordered_json;

// Saved files end their lines the platform's way: a text written with "\n" as it appears on this system.
std::string native_lines(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += native_line_terminator();
        } else {
            out += c;
        }
    }
    return out;
}

enum class ErrorKind { Validation, Conversion, FileSystem, Decoding };

const char* kind_name(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Validation:
        return "MacroValidationError";
    case ErrorKind::Conversion:
        return "ConversionError";
    case ErrorKind::FileSystem:
        return "FileSystemError";
    case ErrorKind::Decoding:
        return "TextDecodingError";
    }
    return "?";
}

// Loads the file and reports which error kind came out, with its text.
std::pair<std::string, std::string> load_failure(const std::filesystem::path& path) {
    try {
        load_macro(path);
    } catch (const MacroValidationError& error) {
        return {kind_name(ErrorKind::Validation), error.what()};
    } catch (const ConversionError& error) {
        return {kind_name(ErrorKind::Conversion), error.what()};
    } catch (const FileSystemError& error) {
        return {kind_name(ErrorKind::FileSystem), error.what()};
    } catch (const TextDecodingError& error) {
        return {kind_name(ErrorKind::Decoding), error.what()};
    }
    return {"loaded", ""};
}

const std::string META = R"("metadata": {"name": "m", "created_at": "2026-01-01T00:00:00+00:00",
    "screen_width": 800, "screen_height": 600, "event_count": 1, "schema_version": 1})";

// A document around one event, so each case shows only what is wrong with it.
std::string with_event(const std::string& event) {
    return "{" + META + R"(, "events": [)" + event + "]}";
}

std::string with_metadata(const std::string& members, const std::string& events = "[]") {
    return R"({"metadata": {)" + members + R"(}, "events": )" + events + "}";
}

const std::string FULL_META_ZERO =
    R"("name": "m", "created_at": "t", "screen_width": 800, "screen_height": 600, "event_count": 0)";

struct LoadCase {
    const char* label;
    std::string text;
    ErrorKind kind;
    std::string message; // exact text, or a prefix when it ends with "..."
};

class LoadFailures : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFailures, GiveTheExactMessageAndKind) {
    const LoadCase& c = GetParam();
    TempDir dir;
    const auto path = dir / "macro.json";
    test::write_bytes(path, c.text);
    const auto [kind, message] = load_failure(path);
    EXPECT_EQ(kind, kind_name(c.kind));
    if (c.message.size() > 3 && c.message.ends_with("...")) {
        EXPECT_TRUE(message.starts_with(c.message.substr(0, c.message.size() - 3))) << message;
    } else {
        EXPECT_EQ(message, c.message);
    }
}

const std::string MOVE = R"("type": "mouse_move", "x": 1, "y": 2)";

INSTANTIATE_TEST_SUITE_P(
    EveryMessage, LoadFailures,
    ::testing::Values(
        LoadCase{"not_object", "[]", ErrorKind::Validation, "macro must be an object"},
        LoadCase{"string_document", "\"macro\"", ErrorKind::Validation, "macro must be an object"},
        LoadCase{"no_metadata_no_events", "{}", ErrorKind::Validation, "macro metadata must be an object"},
        LoadCase{"metadata_list", R"({"metadata": [], "events": []})", ErrorKind::Validation,
                 "macro metadata must be an object"},
        LoadCase{"events_object", "{" + META + R"(, "events": {}})", ErrorKind::Validation,
                 "macro events must be a list"},
        LoadCase{"no_events", "{" + META + "}", ErrorKind::Validation, "macro events must be a list"},
        LoadCase{"missing_name", with_metadata(R"("created_at": "t")"), ErrorKind::Validation, "metadata missing name"},
        LoadCase{"missing_created_at", with_metadata(R"("name": "m")"), ErrorKind::Validation,
                 "metadata missing created_at"},
        LoadCase{"missing_width", with_metadata(R"("name": "m", "created_at": "t", "screen_height": 1)"),
                 ErrorKind::Validation, "metadata missing screen_width"},
        LoadCase{"missing_height", with_metadata(R"("name": "m", "created_at": "t", "screen_width": 1)"),
                 ErrorKind::Validation, "metadata missing screen_height"},
        LoadCase{"missing_count",
                 with_metadata(R"("name": "m", "created_at": "t", "screen_width": 1, "screen_height": 1)"),
                 ErrorKind::Validation, "metadata missing event_count"},
        LoadCase{"zero_width", with_metadata(R"("name": "m", "created_at": "t", "screen_width": 0, "screen_height": 1,
                                  "event_count": 0)"),
                 ErrorKind::Validation, "screen dimensions must be positive"},
        LoadCase{"half_pixel_height",
                 with_metadata(R"("name": "m", "created_at": "t", "screen_width": 5, "screen_height": 0.5,
                                  "event_count": 0)"),
                 ErrorKind::Validation, "screen dimensions must be positive"},
        LoadCase{"negative_width_text",
                 with_metadata(R"("name": "m", "created_at": "t", "screen_width": " -4 ", "screen_height": 9,
                                  "event_count": 0)"),
                 ErrorKind::Validation, "screen dimensions must be positive"},
        LoadCase{"count_mismatch", with_metadata(FULL_META_ZERO, "[{\"timestamp_ms\": 0, " + MOVE + "}]"),
                 ErrorKind::Validation, "metadata event_count does not match events"},
        LoadCase{"unsorted",
                 with_metadata(R"("name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6,
                                  "event_count": 2)",
                               "[{\"timestamp_ms\": 5, " + MOVE + "}, {\"timestamp_ms\": 4, " + MOVE + "}]"),
                 ErrorKind::Validation, "events must be sorted by timestamp_ms"},
        LoadCase{"event_number", with_event("5"), ErrorKind::Validation, "event must be an object"},
        LoadCase{"event_string", with_event("\"click\""), ErrorKind::Validation, "event must be an object"},
        LoadCase{"event_array", with_event("[]"), ErrorKind::Validation, "event must be an object"},
        LoadCase{"event_null", with_event("null"), ErrorKind::Validation, "event must be an object"},
        LoadCase{"type_case", with_event(R"({"timestamp_ms": 0, "type": "Mouse_Move", "x": 1, "y": 2})"),
                 ErrorKind::Validation, "unsupported event type: Mouse_Move"},
        LoadCase{"type_missing", with_event(R"({"timestamp_ms": 0, "x": 1, "y": 2})"), ErrorKind::Validation,
                 "unsupported event type: null"},
        LoadCase{"timestamp_fraction", with_event("{\"timestamp_ms\": 5.0, " + MOVE + "}"), ErrorKind::Validation,
                 "timestamp_ms must be a non-negative integer"},
        LoadCase{"timestamp_exponent", with_event("{\"timestamp_ms\": 1e3, " + MOVE + "}"), ErrorKind::Validation,
                 "timestamp_ms must be a non-negative integer"},
        LoadCase{"timestamp_negative", with_event("{\"timestamp_ms\": -1, " + MOVE + "}"), ErrorKind::Validation,
                 "timestamp_ms must be a non-negative integer"},
        LoadCase{"timestamp_text", with_event("{\"timestamp_ms\": \"5\", " + MOVE + "}"), ErrorKind::Validation,
                 "timestamp_ms must be a non-negative integer"},
        LoadCase{"timestamp_missing", with_event("{" + MOVE + "}"), ErrorKind::Validation,
                 "timestamp_ms must be a non-negative integer"},
        LoadCase{"x_text", with_event(R"({"timestamp_ms": 0, "type": "mouse_move", "x": "1", "y": 2})"),
                 ErrorKind::Validation, "x must be numeric"},
        LoadCase{"y_missing", with_event(R"({"timestamp_ms": 0, "type": "mouse_move", "x": 1})"), ErrorKind::Validation,
                 "y must be numeric"},
        LoadCase{"y_boolean", with_event(R"({"timestamp_ms": 0, "type": "mouse_move", "x": 1, "y": true})"),
                 ErrorKind::Validation, "y must be numeric"},
        LoadCase{"click_x_null",
                 with_event(R"({"timestamp_ms": 0, "type": "mouse_click", "x": null, "y": 2, "pressed": true})"),
                 ErrorKind::Validation, "x must be numeric"},
        LoadCase{"scroll_dx_missing",
                 with_event(R"({"timestamp_ms": 0, "type": "mouse_scroll", "x": 1, "y": 2, "dy": 1.0})"),
                 ErrorKind::Validation, "dx must be numeric"},
        LoadCase{"scroll_dy_text",
                 with_event(R"({"timestamp_ms": 0, "type": "mouse_scroll", "x": 1, "y": 2, "dx": 0, "dy": "up"})"),
                 ErrorKind::Validation, "dy must be numeric"},
        LoadCase{"button_other",
                 with_event(R"({"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2, "button": "side",
                                "pressed": true})"),
                 ErrorKind::Validation, "unsupported mouse button: side"},
        LoadCase{"button_null", with_event(R"({"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2, "button": null,
                                "pressed": true})"),
                 ErrorKind::Validation, "unsupported mouse button: null"},
        LoadCase{"side_button_other",
                 with_event(R"({"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2, "button": "unknown",
                                "side_button": "Back", "pressed": true})"),
                 ErrorKind::Validation, "unsupported side button: Back"},
        LoadCase{"side_button_number",
                 with_event(R"({"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2, "button": "unknown",
                                "side_button": 8, "pressed": true})"),
                 ErrorKind::Validation, "unsupported side button: 8"},
        LoadCase{"pressed_number",
                 with_event(R"({"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2, "pressed": 1})"),
                 ErrorKind::Validation, "mouse_click pressed must be a boolean"},
        LoadCase{"pressed_missing", with_event(R"({"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2})"),
                 ErrorKind::Validation, "mouse_click pressed must be a boolean"},
        LoadCase{"key_empty", with_event(R"({"timestamp_ms": 0, "type": "key_press", "key": ""})"),
                 ErrorKind::Validation, "keyboard event key must be a non-empty string"},
        LoadCase{"key_number", with_event(R"({"timestamp_ms": 0, "type": "key_release", "key": 65})"),
                 ErrorKind::Validation, "keyboard event key must be a non-empty string"},
        LoadCase{"key_missing", with_event(R"({"timestamp_ms": 0, "type": "key_release"})"), ErrorKind::Validation,
                 "keyboard event key must be a non-empty string"},
        LoadCase{"width_letters",
                 with_metadata(R"("name": "m", "created_at": "t", "screen_width": "wide", "screen_height": 6,
                                  "event_count": 0)"),
                 ErrorKind::Conversion, "screen_width..."},
        LoadCase{"height_decimal_text",
                 with_metadata(R"("name": "m", "created_at": "t", "screen_width": 8, "screen_height": "6.0",
                                  "event_count": 0)"),
                 ErrorKind::Conversion, "screen_height..."},
        LoadCase{"count_null", with_metadata(R"("name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6,
                                  "event_count": null)"),
                 ErrorKind::Conversion, "event_count..."},
        LoadCase{"width_nan", with_metadata(R"("name": "m", "created_at": "t", "screen_width": NaN, "screen_height": 6,
                                  "event_count": 0)"),
                 ErrorKind::Conversion, "screen_width..."},
        LoadCase{"empty_file", "", ErrorKind::Validation, "invalid JSON: ..."},
        LoadCase{"only_blanks", " \n\t ", ErrorKind::Validation, "invalid JSON: ..."},
        LoadCase{"byte_order_mark", "\xEF\xBB\xBF" + with_metadata(FULL_META_ZERO), ErrorKind::Validation,
                 "invalid JSON: ..."},
        LoadCase{"trailing_text", with_metadata(FULL_META_ZERO) + " {}", ErrorKind::Validation, "invalid JSON: ..."},
        LoadCase{"raw_control_character",
                 with_metadata(R"("name": "a)"
                               "\t"
                               R"(b")"),
                 ErrorKind::Validation, "invalid JSON: ..."},
        LoadCase{"truncated", with_metadata(FULL_META_ZERO).substr(0, 40), ErrorKind::Validation, "invalid JSON: ..."},
        LoadCase{"bad_utf8",
                 R"({"metadata": {"name": ")"
                 "\xC3\x28"
                 R"("}})",
                 ErrorKind::Decoding, "cannot decode ..."}),
    test::ByLabel());

TEST(LoadMacro, ParseErrorsSayWhereTheProblemIs) {
    TempDir dir;
    const auto path = dir / "m.json";
    test::write_bytes(path, "{\r\n  \"metadata\": {},\r\n  \"events\": [1,, 2]\r\n}");
    const auto [kind, message] = load_failure(path);
    EXPECT_EQ(kind, "MacroValidationError");
    EXPECT_TRUE(message.starts_with("invalid JSON: ")) << message;
    EXPECT_NE(message.find("line 3"), std::string::npos) << message;
}

TEST(LoadMacro, DecodingErrorNamesTheByteOffset) {
    TempDir dir;
    const auto path = dir / "latin1.json";
    test::write_bytes(path, "{\"metadata\": {\"name\": \"Caf\xE9\"}}");
    const auto [kind, message] = load_failure(path);
    EXPECT_EQ(kind, "TextDecodingError");
    EXPECT_NE(message.find("latin1.json"), std::string::npos) << message;
    EXPECT_NE(message.find("byte offset 26"), std::string::npos) << message;
}

TEST(LoadMacro, UnreadableFilesGiveFileSystemErrorsNamingTheFile) {
    TempDir dir;
    const auto [missing_kind, missing_message] = load_failure(dir / "absent.json");
    EXPECT_EQ(missing_kind, "FileSystemError");
    EXPECT_NE(missing_message.find("absent.json"), std::string::npos) << missing_message;
#ifdef _WIN32
    // The system's text, whose wording differs between Windows versions and Wine.
    const std::size_t reason = missing_message.find("absent.json: ");
    ASSERT_NE(reason, std::string::npos) << missing_message;
    EXPECT_GT(missing_message.size(), reason + std::string("absent.json: ").size()) << missing_message;
#else
    EXPECT_NE(missing_message.find("No such file"), std::string::npos) << missing_message;
#endif

    std::filesystem::create_directory(dir / "folder.json");
    EXPECT_EQ(load_failure(dir / "folder.json").first, "FileSystemError");
}

struct AcceptedCase {
    const char* label;
    std::string text;
    const char* pointer; // a member whose odd value must come through untouched
    const char* value;   // its JSON text
};

class LoadAccepts : public ::testing::TestWithParam<AcceptedCase> {};

// Documents that look odd but are valid load, and are saved back exactly as they were read.
TEST_P(LoadAccepts, AndSavesBackUnchanged) {
    TempDir dir;
    const auto path = dir / "in.json";
    test::write_bytes(path, GetParam().text);
    const MacroDocument loaded = load_macro(path);
    EXPECT_EQ(loaded.at(Json::json_pointer(GetParam().pointer)).dump(), GetParam().value);
    // Saving, loading and saving again gives the same bytes (NaN never compares equal, so compare text).
    save_macro(dir / "out.json", loaded);
    save_macro(dir / "again.json", load_macro(dir / "out.json"));
    EXPECT_EQ(test::read_bytes(dir / "again.json"), test::read_bytes(dir / "out.json"));
}

INSTANTIATE_TEST_SUITE_P(
    OddButValid, LoadAccepts,
    ::testing::Values(
        AcceptedCase{"width_as_text", with_metadata(R"("name": "m", "created_at": "t", "screen_width": "800",
                                                       "screen_height": 600, "event_count": 0)"),
                     "/metadata/screen_width", "\"800\""},
        AcceptedCase{"width_fraction", with_metadata(R"("name": "m", "created_at": "t", "screen_width": 799.9,
                                                        "screen_height": 600, "event_count": 0)"),
                     "/metadata/screen_width", "799.9"},
        AcceptedCase{"count_fraction",
                     with_metadata(R"("name": 5, "created_at": null, "screen_width": 8, "screen_height": 6,
                                      "event_count": 1.9)",
                                   "[{\"timestamp_ms\": 0, " + MOVE + "}]"),
                     "/metadata/event_count", "1.9"},
        AcceptedCase{"no_schema_version", with_metadata(FULL_META_ZERO), "/metadata/event_count", "0"},
        AcceptedCase{"newer_schema_version", with_metadata(FULL_META_ZERO + R"(, "schema_version": 7)"),
                     "/metadata/schema_version", "7"},
        AcceptedCase{"click_without_button_equal_times",
                     with_metadata(R"("name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6,
                                      "event_count": 2)",
                                   R"([{"timestamp_ms": 3, "type": "mouse_click", "x": 1.5, "y": 2, "pressed": true},
                                       {"timestamp_ms": 3, "type": "mouse_scroll", "x": 1, "y": 2, "dx": -0.0,
                                        "dy": 1e-05}])"),
                     "/events/0/x", "1.5"},
        AcceptedCase{"side_button",
                     with_metadata(R"("name": "m", "created_at": "t", "screen_width": 8, "screen_height": 6,
                                      "event_count": 1)",
                                   R"([{"timestamp_ms": 0, "type": "mouse_click", "x": 1, "y": 2, "button": "unknown",
                                        "side_button": "forward", "pressed": false}])"),
                     "/events/0/side_button", "\"forward\""}),
    test::ByLabel());

TEST(SaveMacro, LoadedFileIsSavedBackByteForByte) {
    TempDir dir;
    const std::string original = test::read_bytes(test::data_file("sample-macro.json"));
    const MacroDocument document = load_macro(test::data_file("sample-macro.json"));
    EXPECT_EQ(document["metadata"]["recorded_by"]["tool"], "korvel"); // unknown members are kept in place
    EXPECT_EQ(document.begin().key(), "metadata");
    EXPECT_EQ(std::prev(document.end()).key(), "comment");

    save_macro(dir / "copy.json", document);
    EXPECT_EQ(test::read_bytes(dir / "copy.json"), native_lines(original));
}

TEST(SaveMacro, EmptyEventsAreWrittenOnOneLine) {
    TempDir dir;
    const MacroDocument document = create_macro("Empty", 640, 480, {}, "2026-01-02T03:04:05+00:00");
    save_macro(dir / "empty.json", document);
    EXPECT_EQ(test::read_bytes(dir / "empty.json"), native_lines("{\n"
                                                                 "  \"metadata\": {\n"
                                                                 "    \"name\": \"Empty\",\n"
                                                                 "    \"created_at\": \"2026-01-02T03:04:05+00:00\",\n"
                                                                 "    \"screen_width\": 640,\n"
                                                                 "    \"screen_height\": 480,\n"
                                                                 "    \"event_count\": 0,\n"
                                                                 "    \"schema_version\": 1\n"
                                                                 "  },\n"
                                                                 "  \"events\": []\n"
                                                                 "}"));
}

MacroDocument large_document(int events) {
    std::vector<MacroEvent> list;
    for (int i = 0; i < events; ++i) {
        list.push_back({{"timestamp_ms", i}, {"type", "mouse_move"}, {"x", i % 1920}, {"y", i % 1080}});
    }
    return create_macro("Large", 1920, 1080, list);
}

#ifndef _WIN32
// Runs a save in a child process whose file-size limit is limit_bytes; returns the child's exit status:
// 0 saved, 3 failed with FileSystemError, 4 failed otherwise.
int save_in_child_with_size_limit(const std::filesystem::path& path, const MacroDocument& document,
                                  rlim_t limit_bytes) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // turn the limit into a write error instead of a kill
        const rlimit limit{limit_bytes, limit_bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            save_macro(path, document);
            ::_exit(0);
        } catch (const FileSystemError&) {
            ::_exit(3);
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SaveMacro, SaveThatFailsHalfWayLeavesTheOldFileIntact) {
    TempDir dir;
    const auto path = dir / "macro.json";
    const MacroDocument small = large_document(3);
    save_macro(path, small);
    const std::string before = test::read_bytes(path);

    const MacroDocument big = large_document(5000); // several hundred KB, far past the limit
    EXPECT_EQ(save_in_child_with_size_limit(path, big, 64 * 1024), 3);

    EXPECT_EQ(test::read_bytes(path), before);
    EXPECT_EQ(test::list_folder(dir.path()), "macro.json"); // no temporary file left behind
}
#else
TEST(SaveMacro, ReplaceThatFailsLeavesTheOldFileIntact) {
    // Another program reading the file without sharing deletion: Windows refuses to replace it, so the rename
    // at the end of the save fails.
    TempDir dir;
    const auto path = dir / "macro.json";
    save_macro(path, large_document(3));
    const std::string before = test::read_bytes(path);
    const HANDLE reader = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);

    try {
        save_macro(path, large_document(500));
        ADD_FAILURE() << "replaced a file that another program holds open";
    } catch (const FileSystemError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot replace"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("macro.json"), std::string::npos) << error.what();
    }
    ::CloseHandle(reader);
    EXPECT_EQ(test::read_bytes(path), before);
    EXPECT_EQ(test::list_folder(dir.path()), "macro.json"); // no temporary file left behind
}

TEST(SaveMacro, NonAsciiPathsWork) {
    // The file name reaches the system as UTF-16, not through the ANSI code page.
    TempDir dir;
    const std::filesystem::path path = dir.path() / std::filesystem::path(u8"\u00e9t\u00e9-\u65e5\u672c.json");
    save_macro(path, large_document(2));
    EXPECT_EQ(load_macro(path), large_document(2));
    std::vector<std::u8string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().u8string());
    }
    EXPECT_EQ(names, std::vector<std::u8string>{path.filename().u8string()}); // no temporary file left behind
}
#endif

TEST(SaveMacro, FailsCleanlyWhenTheFolderIsGone) {
    TempDir dir;
    std::filesystem::create_directory(dir / "gone");
    const auto path = dir / "gone" / "macro.json";
    std::filesystem::remove(dir / "gone");
    EXPECT_THROW(save_macro(path, large_document(2)), FileSystemError);
    EXPECT_EQ(test::list_folder(dir.path()), "");
}

TEST(SaveMacro, TargetThatIsAFolderFailsWithoutLeftovers) {
    TempDir dir;
    std::filesystem::create_directory(dir / "taken.json");
    EXPECT_THROW(save_macro(dir / "taken.json", large_document(2)), FileSystemError);
    EXPECT_EQ(test::list_folder(dir.path()), "taken.json");
}

TEST(SaveMacro, InvalidDocumentDoesNotTouchTheFile) {
    TempDir dir;
    const auto path = dir / "macro.json";
    test::write_bytes(path, "previous");
    MacroDocument broken = large_document(2);
    broken["metadata"]["event_count"] = 5;
    try {
        save_macro(path, broken);
        FAIL() << "saved an invalid document";
    } catch (const MacroValidationError& error) {
        EXPECT_STREQ(error.what(), "metadata event_count does not match events");
    }
    EXPECT_EQ(test::read_bytes(path), "previous");
}

#ifndef _WIN32
TEST(SaveMacro, ReplacingKeepsPermissionsAndSymbolicLinks) {
    TempDir dir;
    const auto real = dir / "real.json";
    const auto link = dir / "link.json";
    test::write_bytes(real, "old");
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink("real.json", link);

    const MacroDocument document = large_document(4);
    save_macro(link, document);

    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
    EXPECT_EQ(load_macro(real), document);
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(test::list_folder(dir.path()), "link.json real.json");
}

TEST(SaveMacro, NewFileIsPrivateToItsOwner) {
    // A recording can hold typed passwords; the usual umask would let every user read it.
    TempDir dir;
    const mode_t old_mask = ::umask(022);
    save_macro(dir / "new.json", large_document(1));
    ::umask(old_mask);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "new.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}
#endif

} // namespace
} // namespace korvel
