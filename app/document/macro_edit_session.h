// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/document/macro_schema.h"

namespace korvel {

// What "set gaps" makes of each selected event's gap (the time since the event before it; for the first
// event, since the start).
struct GapSetting {
    enum class Rule {
        AsRecorded, // the gap the event had when the editing began
        Fixed,      // milliseconds
        Scaled,     // times factor, rounded half to even
        None,       // the event at the same moment as the one before it
    };
    Rule rule = Rule::AsRecorded;
    std::uint64_t fixed_ms = 0;
    double factor = 1.0;
};

// Edits of a valid macro with undo and redo. Every edit keeps the document valid: one that would not is
// refused with the validator's reason (a MacroValidationError) and changes nothing. Members of events and of
// the document that the edit does not touch keep their values and places, so that a session with no edit,
// or one undone to its start, gives back the document byte for byte.
//
// Each edit is kept as its changes alone (the events it removed and inserted, the timestamps it moved), so a
// long history of a large macro costs what the edits touched, not copies of the document.
class MacroEditSession {
public:
    // The document must be valid (a loaded or recorded macro).
    explicit MacroEditSession(MacroDocument document);

    const MacroDocument& document() const { return _document; }
    std::size_t size() const { return _timestamps.size(); }
    const MacroEvent& event(std::size_t index) const;
    // Every event's time, kept beside the tree for views that draw many at once.
    const std::vector<std::uint64_t>& timestamps() const { return _timestamps; }
    // The time since the event before (for the first event, since the start).
    std::uint64_t gap(std::size_t index) const;

    // Indexes are positions in the current events; lists of them must be sorted, without repeats, in range.
    void delete_events(const std::vector<std::size_t>& indexes);
    // A delay before the event at `before` (size() for after the last): it and every later event move later.
    void insert_delay(std::size_t before, std::uint64_t delay_ms);
    // Each listed event's gap as the setting says; the gaps of the events not listed stay, so every event
    // after the first listed one moves by what the listed gaps before it changed.
    void set_gaps(const std::vector<std::size_t>& indexes, const GapSetting& setting);
    // The events first..last (inclusive) earlier or later by delta_ms; the others stay. Refused when the range
    // would pass its neighbours or start before 0.
    void shift(std::size_t first, std::size_t last, std::int64_t delta_ms);
    // One event's member replaced (its place among the members kept): "x" and "y" of a pointer event, the
    // "button" of a click, the "key" of a key event. Refused for a member the event's type does not have, and
    // with the loader's reason for a value it would refuse.
    void set_member(std::size_t index, const std::string& member, const nlohmann::ordered_json& value);
    // Several members of one event in one edit, given as an object of member names and values ({"x": 10,
    // "y": 20} moves a click), with the same rules.
    void set_members(std::size_t index, const nlohmann::ordered_json& members);

    bool can_undo() const { return _done > 0; }
    bool can_redo() const { return _done < _history.size(); }
    // What undo or redo would change, for menus: "Delete 3 events"; empty when there is none.
    std::string undo_text() const;
    std::string redo_text() const;
    void undo();
    void redo();

    // Whether the document differs from the one the session began with, or from the one at the last
    // mark_clean() (an edit undone is no change).
    bool modified() const { return _done != _clean; }
    void mark_clean() { _clean = _done; }
    // Counts every edit, undo and redo: views redraw when it changes.
    std::uint64_t revision() const { return _revision; }

private:
    struct Splice {
        std::size_t index = 0;
        std::vector<MacroEvent> removed;
        std::vector<std::uint64_t> removed_ids;
        std::vector<MacroEvent> inserted;
        std::vector<std::uint64_t> inserted_ids;
    };
    struct Retime {
        std::size_t first = 0;
        std::vector<std::uint64_t> before;
        std::vector<std::uint64_t> after;
    };
    // Events taken out at any number of places, in one pass over the events either way: deleting every click
    // of a large macro is one edit of thousands of separate places.
    struct Removal {
        std::vector<std::size_t> indexes; // sorted, as they were before the removal
        std::vector<MacroEvent> events;
        std::vector<std::uint64_t> ids;
    };
    struct Step {
        enum class Kind { Splice, Retime, Removal };
        Kind kind = Kind::Splice;
        Splice splice;
        Retime retime;
        Removal removal;
    };
    struct Edit {
        std::string text;
        std::vector<Step> steps;
    };

    void check_index(std::size_t index) const;
    void check_indexes(const std::vector<std::size_t>& indexes) const;
    void apply(const Step& step, bool forward);
    void remove_at(const Removal& removal);
    void restore(const Removal& removal);
    void update_count();
    void commit(Edit edit);
    void set_timestamp(std::size_t index, std::uint64_t value);
    Retime retime_from(std::size_t first, std::vector<std::uint64_t> after) const;

    MacroDocument _document;
    // "event_count" as the document began, put back whenever the events are as many again.
    nlohmann::ordered_json _original_count;
    std::size_t _original_size = 0;
    std::vector<std::uint64_t> _timestamps;
    // Which original event each one is (new ones have none of the originals' ids), for "as recorded".
    std::vector<std::uint64_t> _ids;
    std::vector<std::uint64_t> _original_gaps;
    std::vector<Edit> _history;
    std::size_t _done = 0;
    // The history position of the clean document; none once the edits that led there are dropped.
    std::size_t _clean = 0;
    std::uint64_t _revision = 0;
};

// The edited document, valid: "event_count" follows the events (a count that still holds keeps its member
// exactly as the file wrote it).
MacroDocument edited_document(const MacroEditSession& session);

} // namespace korvel
