// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/compact_macro.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "app/document/monitor_layout.h"

namespace korvel {

namespace {

using Json = nlohmann::ordered_json;
// The vector under an ordered object: its own emplace_back skips the search for a repeated name.
using Members = Json::object_t::Container;

static_assert(sizeof(CompactEvent) <= 48, "a record should stay within 48 bytes");
static_assert(EVENT_TYPES.size() == static_cast<std::size_t>(CompactKind::irregular));

constexpr std::size_t member_count(CompactKind kind) {
    switch (kind) {
    case CompactKind::mouse_move:
        return 4;
    case CompactKind::mouse_click:
    case CompactKind::mouse_scroll:
        return 6;
    default:
        return 3;
    }
}

bool is_signed_integer(const Json& value) {
    return value.is_number_integer() && !value.is_number_unsigned();
}

// A scroll amount as the recorder writes it: a double that validation accepts.
bool is_canonical_amount(const Json& value) {
    if (!value.is_number_float()) {
        return false;
    }
    const double amount = value.get<double>();
    return std::isfinite(amount) && std::abs(std::trunc(amount)) <= static_cast<double>(MAX_SCROLL_NOTCHES);
}

// Sets the record's timestamp from the tree's timestamp_ms. False when that is no whole number of at least 0.
bool read_timestamp(const Json& value, CompactEvent& record) {
    if (value.is_number_unsigned()) {
        record.timestamp_ms = value.get<std::uint64_t>();
        record.flags |= CompactEvent::UNSIGNED_TIMESTAMP;
        return true;
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        record.timestamp_ms = static_cast<std::uint64_t>(value.get<std::int64_t>());
        return true;
    }
    return false;
}

template <std::size_t N>
int index_of(const Json& value, const std::array<std::string_view, N>& names) {
    if (!value.is_string()) {
        return -1;
    }
    const auto& text = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A rough count of the heap bytes behind a tree, for memory_bytes().
std::size_t tree_bytes(const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        const auto& members = value.get_ref<const Json::object_t&>();
        std::size_t bytes = sizeof(Json::object_t) + members.capacity() * sizeof(Members::value_type);
        for (const auto& [name, member] : members) {
            bytes += (name.capacity() > 15 ? name.capacity() + 1 : 0) + tree_bytes(member);
        }
        return bytes;
    }
    case Json::value_t::array: {
        const auto& elements = value.get_ref<const Json::array_t&>();
        std::size_t bytes = sizeof(Json::array_t) + elements.capacity() * sizeof(Json);
        for (const Json& element : elements) {
            bytes += tree_bytes(element);
        }
        return bytes;
    }
    case Json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        return sizeof(std::string) + (text.capacity() > 15 ? text.capacity() + 1 : 0);
    }
    default:
        return 0;
    }
}

Json timestamp_json(const CompactEvent& record) {
    if ((record.flags & CompactEvent::UNSIGNED_TIMESTAMP) != 0) {
        return Json(record.timestamp_ms);
    }
    return Json(static_cast<std::int64_t>(record.timestamp_ms));
}

} // namespace

CompactMacro::CompactMacro() {
    reset_events();
}

void CompactMacro::reset_events() {
    _records.clear();
    _irregular.clear();
    _texts.clear();
    _text_ids.clear();
    for (const std::string_view button : MOUSE_BUTTONS) {
        intern(button);
    }
}

std::uint32_t CompactMacro::intern(std::string_view text) {
    const std::size_t found = _text_ids.active() ? _text_ids.find(text, _texts.data()) : MemberIndex::NOT_FOUND;
    if (found != MemberIndex::NOT_FOUND) {
        return static_cast<std::uint32_t>(found);
    }
    if (_texts.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many distinct key texts in one macro");
    }
    _texts.emplace_back(text);
    _text_ids.insert(_texts.size() - 1, _texts.data());
    return static_cast<std::uint32_t>(_texts.size() - 1);
}

void CompactMacro::add_irregular(MacroEvent event) {
    CompactEvent record;
    if (event.is_object()) {
        if (const auto timestamp = event.find("timestamp_ms"); timestamp != event.end()) {
            read_timestamp(*timestamp, record);
        }
    }
    record.flags = 0;
    record.kind = CompactKind::irregular;
    if (_irregular.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many irregular events in one macro");
    }
    record.text = static_cast<std::uint32_t>(_irregular.size());
    _irregular.push_back(std::move(event));
    _records.push_back(record);
}

void CompactMacro::add_event(MacroEvent event) {
    CompactEvent record;
    if (!event.is_object() || event.size() < 3) {
        add_irregular(std::move(event));
        return;
    }
    const auto& members = event.get_ref<const Json::object_t&>();
    auto member = members.begin();
    if (member->first != "timestamp_ms" || !read_timestamp(member->second, record)) {
        add_irregular(std::move(event));
        return;
    }
    ++member;
    const int type = member->first == "type" ? index_of(member->second, EVENT_TYPES) : -1;
    if (type < 0 || members.size() != member_count(static_cast<CompactKind>(type))) {
        add_irregular(std::move(event));
        return;
    }
    record.kind = static_cast<CompactKind>(type);
    ++member;
    bool canonical = false;
    if (record.kind == CompactKind::key_press || record.kind == CompactKind::key_release) {
        const Json& key = member->second;
        canonical = member->first == "key" && key.is_string() && !key.get_ref<const std::string&>().empty();
        if (canonical) {
            record.text = intern(key.get_ref<const std::string&>());
        }
    } else {
        const auto& x = *member;
        const auto& y = *(member + 1);
        canonical = x.first == "x" && is_signed_integer(x.second) && y.first == "y" && is_signed_integer(y.second);
        if (canonical) {
            record.x = x.second.get<std::int64_t>();
            record.y = y.second.get<std::int64_t>();
        }
        member += 2;
        if (canonical && record.kind == CompactKind::mouse_click) {
            const auto& button = *member;
            const auto& pressed = *(member + 1);
            const int id = button.first == "button" ? index_of(button.second, MOUSE_BUTTONS) : -1;
            canonical = id >= 0 && pressed.first == "pressed" && pressed.second.is_boolean();
            if (canonical) {
                record.text = static_cast<std::uint32_t>(id);
                record.flags |= pressed.second.get<bool>() ? CompactEvent::PRESSED : 0;
            }
        } else if (canonical && record.kind == CompactKind::mouse_scroll) {
            const auto& dx = *member;
            const auto& dy = *(member + 1);
            canonical = dx.first == "dx" && is_canonical_amount(dx.second) && dy.first == "dy" &&
                        is_canonical_amount(dy.second);
            if (canonical) {
                record.dx = dx.second.get<double>();
                record.dy = dy.second.get<double>();
            }
        }
    }
    if (canonical) {
        _records.push_back(record);
    } else {
        add_irregular(std::move(event));
    }
}

// Copies from a const document, moves from an rvalue.
template <class Document>
CompactMacro CompactMacro::build(Document&& document) {
    constexpr bool is_const = std::is_const_v<std::remove_reference_t<Document>>;
    using Value = std::conditional_t<is_const, const Json&, Json&&>;
    using Object = std::conditional_t<is_const, const Json::object_t&, Json::object_t&>;
    CompactMacro macro;
    const auto events = document.is_object() ? document.find("events") : document.end();
    if (!document.is_object() || events == document.end() || !events->is_array()) {
        macro._skeleton = static_cast<Value>(document);
        return macro;
    }
    macro._skeleton = Json::object();
    auto& members = static_cast<Members&>(macro._skeleton.get_ref<Json::object_t&>());
    members.reserve(document.size());
    for (auto& [name, value] : document.template get_ref<Object>()) {
        members.emplace_back(name, name == "events" ? Json::array() : static_cast<Value>(value));
    }
    macro._has_event_list = true;
    macro._records.reserve(events->size());
    for (auto& event : *events) {
        macro.add_event(static_cast<Value>(event));
    }
    return macro;
}

CompactMacro CompactMacro::from_document(const MacroDocument& document) {
    return build(document);
}

CompactMacro CompactMacro::from_document(MacroDocument&& document) {
    return build(std::move(document));
}

MacroEvent CompactMacro::event(std::size_t index) const {
    const CompactEvent& record = _records[index];
    if (record.kind == CompactKind::irregular) {
        return _irregular[record.text];
    }
    Json event(Json::value_t::object);
    auto& members = static_cast<Members&>(event.get_ref<Json::object_t&>());
    members.reserve(member_count(record.kind));
    members.emplace_back("timestamp_ms", timestamp_json(record));
    members.emplace_back("type", std::string(EVENT_TYPES[static_cast<std::size_t>(record.kind)]));
    switch (record.kind) {
    case CompactKind::key_press:
    case CompactKind::key_release:
        members.emplace_back("key", _texts[record.text]);
        break;
    default:
        members.emplace_back("x", record.x);
        members.emplace_back("y", record.y);
        if (record.kind == CompactKind::mouse_click) {
            members.emplace_back("button", _texts[record.text]);
            members.emplace_back("pressed", record.pressed());
        } else if (record.kind == CompactKind::mouse_scroll) {
            members.emplace_back("dx", record.dx);
            members.emplace_back("dy", record.dy);
        }
    }
    return event;
}

const MacroEvent* CompactMacro::irregular_event(std::size_t index) const {
    const CompactEvent& record = _records[index];
    return record.kind == CompactKind::irregular ? &_irregular[record.text] : nullptr;
}

MacroDocument CompactMacro::to_document() const {
    MacroDocument document = _skeleton;
    if (_has_event_list) {
        Json& events = *document.find("events");
        auto& elements = events.get_ref<Json::array_t&>();
        elements.reserve(_records.size());
        for (std::size_t i = 0; i < _records.size(); ++i) {
            elements.push_back(event(i));
        }
    }
    return document;
}

void CompactMacro::append(MacroEvent event) {
    if (!_has_event_list) {
        throw std::logic_error("events appended to a macro without an event list");
    }
    add_event(std::move(event));
}

void CompactMacro::append_from(const CompactMacro& other, std::size_t index) {
    if (!_has_event_list) {
        throw std::logic_error("events appended to a macro without an event list");
    }
    const CompactEvent& record = other._records[index];
    if (record.kind == CompactKind::irregular) {
        add_irregular(other._irregular[record.text]);
        return;
    }
    CompactEvent copy = record;
    if (copy.kind == CompactKind::key_press || copy.kind == CompactKind::key_release) {
        copy.text = intern(other._texts[record.text]); // button ids are the same in every macro
    }
    _records.push_back(copy);
}

CompactMacro CompactMacro::events_only() {
    CompactMacro macro;
    macro.replace_skeleton(Json{{"events", Json::array()}});
    return macro;
}

void CompactMacro::set_timestamp(std::size_t index, std::uint64_t timestamp_ms) {
    CompactEvent& record = _records[index];
    record.timestamp_ms = timestamp_ms;
    if (record.kind == CompactKind::irregular) {
        MacroEvent& event = _irregular[record.text];
        if (event.is_object()) {
            if (const auto member = event.find("timestamp_ms"); member != event.end()) {
                *member = timestamp_ms;
            }
        }
        return;
    }
    // The reader's form: unsigned only beyond the signed range.
    record.flags = static_cast<std::uint8_t>(record.flags & ~CompactEvent::UNSIGNED_TIMESTAMP);
    if (timestamp_ms > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        record.flags |= CompactEvent::UNSIGNED_TIMESTAMP;
    }
}

void CompactMacro::set_position(std::size_t index, std::int64_t x, std::int64_t y) {
    CompactEvent& record = _records[index];
    if (record.kind != CompactKind::irregular) {
        record.x = x;
        record.y = y;
        return;
    }
    MacroEvent& event = _irregular[record.text];
    if (!event.is_object()) {
        return;
    }
    for (auto& [name, value] : event.get_ref<Json::object_t&>()) {
        if (name == "x") {
            value = x;
        } else if (name == "y") {
            value = y;
        }
    }
}

void CompactMacro::truncate(std::size_t count) {
    // Irregular events take their slots in order, so those of the dropped events are the last ones.
    for (std::size_t i = count; i < _records.size(); ++i) {
        if (_records[i].kind == CompactKind::irregular) {
            _irregular.resize(_records[i].text);
            break;
        }
    }
    _records.truncate(count);
}

void CompactMacro::erase(std::size_t index) {
    if (_records[index].kind == CompactKind::irregular) {
        _irregular[_records[index].text] = MacroEvent(); // the slot stays, unused, so the others keep theirs
    }
    _records.erase(index);
}

void CompactMacro::replace_skeleton(MacroDocument skeleton) {
    const auto events = skeleton.is_object() ? skeleton.find("events") : skeleton.end();
    if (events == skeleton.end() || !events->is_array() || !events->empty()) {
        throw std::logic_error("a macro's new skeleton must hold an empty event list");
    }
    _skeleton = std::move(skeleton);
    _has_event_list = true;
}

std::size_t CompactMacro::memory_bytes() const {
    std::size_t bytes = sizeof(*this) + _records.capacity_bytes() + tree_bytes(_skeleton) +
                        _texts.capacity() * sizeof(std::string) + _irregular.capacity() * sizeof(MacroEvent);
    for (const std::string& text : _texts) {
        bytes += text.capacity() > 15 ? text.capacity() + 1 : 0;
    }
    bytes += 2 * _texts.size() * sizeof(std::size_t); // the index's slots, at most half full
    for (const MacroEvent& event : _irregular) {
        bytes += tree_bytes(event);
    }
    return bytes;
}

void validate_compact_macro(const CompactMacro& macro) {
    if (!macro.has_event_list()) {
        validate_macro(macro.skeleton()); // the document is the skeleton alone
        return;
    }
    // validate_macro's checks in its order; the document is an object and its events a list.
    const MacroDocument& document = macro.skeleton();
    const auto metadata = document.find("metadata");
    if (metadata == document.end() || !metadata->is_object()) {
        throw MacroValidationError("macro metadata must be an object");
    }
    for (const char* member : {"name", "created_at", "screen_width", "screen_height", "event_count"}) {
        if (!metadata->contains(member)) {
            throw MacroValidationError(std::string("metadata missing ") + member);
        }
    }
    recorded_screen_size(document).validate();
    validate_monitor_layout(*metadata);

    const std::int64_t count = to_lenient_integer(*metadata->find("event_count"), "event_count");
    if (count < 0 || static_cast<std::uint64_t>(count) != macro.size()) {
        throw MacroValidationError("metadata event_count does not match events");
    }

    // Records are valid by construction; an irregular event is checked as its tree.
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < macro.size(); ++i) {
        const CompactEvent& record = macro.record(i);
        if (record.kind == CompactKind::irregular) {
            validate_event(*macro.irregular_event(i));
        }
        if (record.timestamp_ms < previous) {
            throw MacroValidationError("events must be sorted by timestamp_ms");
        }
        previous = record.timestamp_ms;
    }
}

} // namespace korvel
