// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/chunked_vector.h"
#include "app/document/macro_schema.h"
#include "app/document/member_index.h"

namespace korvel {

// The kind of a compact event record. The first five are the event types; irregular marks an event kept
// whole as a tree, because it is not in the form the recorder writes (or is not valid at all).
enum class CompactKind : std::uint8_t { mouse_move, mouse_click, mouse_scroll, key_press, key_release, irregular };

// One event as a fixed-size record. Which members mean something depends on the kind:
// mouse_move x, y; mouse_click x, y, text (the button), pressed(); mouse_scroll x, y, dx, dy;
// key_press and key_release text (the key). timestamp_ms is set for every kind; for an irregular event it is
// the tree's timestamp_ms when that is a whole number of at least 0, else 0, and text is the event's slot in
// the table of irregular events.
struct CompactEvent {
    static constexpr std::uint8_t PRESSED = 1;
    // The timestamp was an unsigned number in the tree (the reader makes those only above 2^63 - 1).
    static constexpr std::uint8_t UNSIGNED_TIMESTAMP = 2;

    std::uint64_t timestamp_ms = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    double dx = 0.0;
    double dy = 0.0;
    std::uint32_t text = 0; // a string id of the macro's table (see CompactMacro::text)
    CompactKind kind = CompactKind::irregular;
    std::uint8_t flags = 0;

    bool pressed() const { return (flags & PRESSED) != 0; }
};

// A macro held compactly: one CompactEvent per event, the button and key texts once each, and the document
// without its events (its "skeleton": metadata and any other members in their places). An event is held as
// a record when it is canonical, that is, exactly what create_macro makes of a recorded event: the members
// timestamp_ms, type and those of its type in the recorder's order and number forms (whole x and y, dx and dy
// with a point or exponent) and values that validate_event accepts. Every other event (other member order,
// members of its own, 10.0 for x, a side_button, an invalid value) is kept as its exact tree beside the
// records, so to_document() gives back the same document in every case.
//
// A document that is not an object, or whose "events" is missing or not a list, is held whole as the
// skeleton, with no events.
class CompactMacro {
public:
    // String ids 0 to 3 are MOUSE_BUTTONS in their order, in every macro.
    static constexpr std::uint32_t BUTTON_IDS = static_cast<std::uint32_t>(MOUSE_BUTTONS.size());

    CompactMacro();
    // A macro of no events whose document is nothing but an empty event list, to append to (a recording);
    // replace_skeleton() puts the document around it.
    static CompactMacro events_only();

    static CompactMacro from_document(const MacroDocument& document);
    static CompactMacro from_document(MacroDocument&& document);
    // The document: equal to the one from_document was given, or to parse_json of the text that was read.
    MacroDocument to_document() const;

    std::size_t size() const { return _records.size(); }
    const CompactEvent& record(std::size_t index) const { return _records[index]; }
    // The event as a tree, built for a record and copied for an irregular event.
    MacroEvent event(std::size_t index) const;
    // The tree of an irregular event; nullptr for a record of one of the five event types.
    const MacroEvent* irregular_event(std::size_t index) const;
    const std::string& text(std::uint32_t id) const { return _texts[id]; }
    std::size_t text_count() const { return _texts.size(); }

    // The document without its events. Where has_event_list(), its "events" member holds an empty list in the
    // place of the events.
    const MacroDocument& skeleton() const { return _skeleton; }
    bool has_event_list() const { return _has_event_list; }
    // The skeleton's "metadata", for changes such as a new event_count. Throws what at() throws when the
    // skeleton is no object or has no metadata.
    nlohmann::ordered_json& metadata() { return _skeleton.at("metadata"); }

    // Adds an event at the end (a recorder's events are canonical and become records). Throws std::logic_error
    // when the macro has no event list.
    void append(MacroEvent event);
    void reserve(std::size_t events) { _records.reserve(events); }
    // Changes an event's timestamp_ms, in the tree of an irregular event too (where it keeps its place among
    // the members).
    void set_timestamp(std::size_t index, std::uint64_t timestamp_ms);
    // Moves a pointer event (x and y in its tree too, in their places).
    void set_position(std::size_t index, std::int64_t x, std::int64_t y);
    // Keeps the first count events.
    void truncate(std::size_t count);
    // Removes one event; the later ones keep their times.
    void erase(std::size_t index);
    // Keeps the events for whose index keep(index) says true, in one pass over them in order; the others are
    // removed. keep is asked once per event and sees that event and the later ones as they were (the earlier
    // places may already hold moved events).
    template <class Keep>
    void retain(Keep&& keep) {
        _records.retain([this, &keep](std::size_t i) {
            if (keep(i)) {
                return true;
            }
            if (_records[i].kind == CompactKind::irregular) {
                _irregular[_records[i].text] = MacroEvent(); // its slot stays, unused
            }
            return false;
        });
    }
    // Appends the event at index of another macro (or of this one), the same in every member.
    void append_from(const CompactMacro& other, std::size_t index);
    // Puts a new document around the events: one whose "events" is an empty list, in the place the events take.
    // Throws std::logic_error for any other document.
    void replace_skeleton(MacroDocument skeleton);

    // Bytes held, for measurements: records, texts, irregular trees and the skeleton (trees estimated).
    std::size_t memory_bytes() const;

private:
    friend class CompactBuilder;

    template <class Document>
    static CompactMacro build(Document&& document);
    void reset_events();
    std::uint32_t intern(std::string_view text);
    void add_record(const CompactEvent& record) { _records.push_back(record); }
    void add_irregular(MacroEvent event);
    // Appends the event as a record when it is canonical, else as an irregular tree.
    void add_event(MacroEvent event);

    MacroDocument _skeleton;
    bool _has_event_list = false;
    ChunkedVector<CompactEvent> _records;
    std::vector<std::string> _texts;
    MemberIndex _text_ids; // keyed hashing: no file can make its key texts collide
    std::vector<MacroEvent> _irregular;
};

// Checks the macro exactly as validate_macro checks to_document(): the same rules in the same order, so the
// same first error with the same exception type and message.
void validate_compact_macro(const CompactMacro& macro);

} // namespace korvel
