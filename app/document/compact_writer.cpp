// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/compact_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/document/text_file.h"

namespace korvel {

namespace {

using Json = nlohmann::ordered_json;

// Members and events are written with write_json as if they stood alone, then indented after each line
// terminator. That is exact when no written string can hold the terminator: strings show control characters
// only as escapes, so a terminator of control characters appears only between lines.
bool indenting_is_exact(std::string_view line_terminator) {
    return !line_terminator.empty() && std::all_of(line_terminator.begin(), line_terminator.end(),
                                                   [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Values with more elements than this are written in pieces, the rest whole.
constexpr std::size_t SMALL_VALUE_ELEMENTS = 64;

constexpr std::string_view EVENT_INDENT = "    ";    // depth 2: an element of "events"
constexpr std::string_view MEMBER_INDENT = "      "; // depth 3: a member of an event

class CompactWriter {
public:
    CompactWriter(const CompactMacro& macro, const JsonChunkSink& sink, std::string_view line_terminator)
        : _macro(macro), _sink(sink), _line_terminator(line_terminator), _quoted(macro.text_count()) {
        _out.reserve(JSON_CHUNK_BYTES + JSON_CHUNK_BYTES / 4);
        const std::string member_line = std::string(line_terminator) + std::string(MEMBER_INDENT);
        _event_line = std::string(line_terminator) + std::string(EVENT_INDENT);
        for (std::size_t kind = 0; kind < EVENT_TYPES.size(); ++kind) {
            const bool is_key = kind >= static_cast<std::size_t>(CompactKind::key_press);
            _after_timestamp[kind] = "," + member_line + "\"type\": \"" + std::string(EVENT_TYPES[kind]) + "\"," +
                                     member_line + (is_key ? "\"key\": " : "\"x\": ");
        }
        _head = "{" + member_line + "\"timestamp_ms\": ";
        _before_y = "," + member_line + "\"y\": ";
        _before_button = "," + member_line + "\"button\": ";
        _before_pressed = "," + member_line + "\"pressed\": ";
        _before_dx = "," + member_line + "\"dx\": ";
        _before_dy = "," + member_line + "\"dy\": ";
        _close = _event_line + "}";
    }

    void write() {
        _out += '{';
        bool first = true;
        for (const auto& [name, value] : _macro.skeleton().get_ref<const Json::object_t&>()) {
            if (!first) {
                _out += ',';
            }
            first = false;
            _out += _line_terminator;
            _out += "  ";
            _out += write_json(Json(name), _line_terminator);
            _out += ": ";
            if (name == "events") {
                write_events();
            } else {
                write_member(value);
            }
            flush(false);
        }
        _out += _line_terminator;
        _out += '}';
        flush(true);
    }

private:
    void flush(bool force) {
        if (force || _out.size() >= JSON_CHUNK_BYTES) {
            _sink(_out);
            _out.clear();
        }
    }

    // Text written at depth 0, indented for its place: the runs of control characters in it are exactly its
    // line terminators (see indenting_is_exact), and each is followed by the indent.
    void append_indented(std::string_view text, std::string_view indent) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (static_cast<unsigned char>(text[i]) < 0x20 && ++_terminator_bytes == _line_terminator.size()) {
                _out.append(text.substr(start, i + 1 - start));
                _out += indent;
                start = i + 1;
                _terminator_bytes = 0;
            }
        }
        _out.append(text.substr(start));
    }

    void write_member(const Json& value) {
        if (value.is_structured() && value.size() > SMALL_VALUE_ELEMENTS) {
            write_json(
                value,
                [this](std::string_view chunk) {
                    append_indented(chunk, "  ");
                    flush(false);
                },
                _line_terminator);
        } else {
            append_indented(write_json(value, _line_terminator), "  ");
        }
    }

    void write_events() {
        if (_macro.size() == 0) {
            _out += "[]";
            return;
        }
        _out += '[';
        for (std::size_t i = 0; i < _macro.size(); ++i) {
            if (i != 0) {
                _out += ',';
            }
            _out += _event_line;
            write_event(i);
            flush(false);
        }
        _out += _line_terminator;
        _out += "  ]";
    }

    void write_event(std::size_t index) {
        const CompactEvent& record = _macro.record(index);
        if (record.kind == CompactKind::irregular) {
            append_indented(write_json(*_macro.irregular_event(index), _line_terminator), EVENT_INDENT);
            return;
        }
        _out += _head;
        append_number(record.timestamp_ms);
        _out += _after_timestamp[static_cast<std::size_t>(record.kind)];
        switch (record.kind) {
        case CompactKind::key_press:
        case CompactKind::key_release:
            _out += quoted(record.text);
            break;
        default:
            append_number(record.x);
            _out += _before_y;
            append_number(record.y);
            if (record.kind == CompactKind::mouse_click) {
                _out += _before_button;
                _out += quoted(record.text);
                _out += _before_pressed;
                _out += record.pressed() ? "true" : "false";
            } else if (record.kind == CompactKind::mouse_scroll) {
                _out += _before_dx;
                append_amount(record.dx);
                _out += _before_dy;
                append_amount(record.dy);
            }
        }
        _out += _close;
    }

    // A text of the table as write_json writes a string, made on first use: so the first text that is no valid
    // UTF-8 throws where write_json of the tree throws, with its message.
    const std::string& quoted(std::uint32_t id) {
        std::string& text = _quoted[id];
        if (text.empty()) {
            text = write_json(Json(std::string(_macro.text(id))), _line_terminator);
        }
        return text;
    }

    template <class Number>
    void append_number(Number value) {
        std::array<char, 24> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        _out.append(buffer.data(), result.ptr);
    }

    // Whole amounts, the usual wheel steps, without append_json_double's general conversion; the same text.
    void append_amount(double value) {
        if (value == std::trunc(value) && std::abs(value) < 1e15) {
            if (value == 0 && std::signbit(value)) {
                _out += "-0.0";
                return;
            }
            append_number(static_cast<std::int64_t>(value));
            _out += ".0";
            return;
        }
        append_json_double(_out, value);
    }

    const CompactMacro& _macro;
    const JsonChunkSink& _sink;
    const std::string_view _line_terminator;
    std::string _out;
    std::vector<std::string> _quoted;
    std::size_t _terminator_bytes = 0; // of a line terminator that a piece of text ended inside
    std::string _event_line;
    std::string _head;
    std::array<std::string, EVENT_TYPES.size()> _after_timestamp;
    std::string _before_y;
    std::string _before_button;
    std::string _before_pressed;
    std::string _before_dx;
    std::string _before_dy;
    std::string _close;
};

} // namespace

void write_compact_macro(const CompactMacro& macro, const JsonChunkSink& sink, std::string_view line_terminator) {
    if (!macro.has_event_list()) {
        write_json(macro.skeleton(), sink, line_terminator);
    } else if (!indenting_is_exact(line_terminator)) {
        write_json(macro.to_document(), sink, line_terminator);
    } else {
        CompactWriter(macro, sink, line_terminator).write();
    }
}

std::string write_compact_macro(const CompactMacro& macro, std::string_view line_terminator) {
    std::string text;
    write_compact_macro(
        macro, [&text](std::string_view chunk) { text += chunk; }, line_terminator);
    return text;
}

void save_compact_macro(const std::filesystem::path& path, const CompactMacro& macro) {
    validate_compact_macro(macro);
    AtomicFileWriter file(path);
    write_compact_macro(
        macro, [&file](std::string_view chunk) { file.write(chunk); }, native_line_terminator());
    file.commit();
}

} // namespace korvel
