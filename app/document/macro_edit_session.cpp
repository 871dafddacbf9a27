// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/macro_edit_session.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "app/base/rounding.h"

namespace korvel {
namespace {

using Json = nlohmann::ordered_json;
constexpr std::uint64_t MAX_TIME = std::numeric_limits<std::uint64_t>::max();

std::vector<Json>& event_list(MacroDocument& document) {
    return document["events"].get_ref<Json::array_t&>();
}

const std::vector<Json>& event_list(const MacroDocument& document) {
    return document.at("events").get_ref<const Json::array_t&>();
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The members an edit may change on each type of event.
bool editable_member(const std::string& type, const std::string& member) {
    const bool pointer = type == "mouse_move" || type == "mouse_click" || type == "mouse_scroll";
    if (member == "x" || member == "y") {
        return pointer;
    }
    if (member == "button") {
        return type == "mouse_click";
    }
    if (member == "dx" || member == "dy") {
        return type == "mouse_scroll";
    }
    if (member == "key") {
        return type == "key_press" || type == "key_release";
    }
    return false;
}

// a + b, or the validator's reason when the time would not fit.
std::uint64_t later(std::uint64_t time, std::uint64_t delta) {
    if (delta > MAX_TIME - time) {
        throw MacroValidationError("timestamp_ms is out of range: more than " + std::to_string(MAX_TIME));
    }
    return time + delta;
}

} // namespace

MacroEditSession::MacroEditSession(MacroDocument document) : _document(std::move(document)) {
    const std::vector<Json>& events = event_list(_document);
    _timestamps.reserve(events.size());
    _ids.reserve(events.size());
    _original_gaps.reserve(events.size());
    for (const Json& event : events) {
        const std::uint64_t time = event.at("timestamp_ms").get<std::uint64_t>();
        _original_gaps.push_back(time - (_timestamps.empty() ? 0 : _timestamps.back()));
        _ids.push_back(_timestamps.size());
        _timestamps.push_back(time);
    }
    _original_count = _document.at("metadata").at("event_count");
    _original_size = events.size();
}

const MacroEvent& MacroEditSession::event(std::size_t index) const {
    check_index(index);
    return event_list(_document)[index];
}

std::uint64_t MacroEditSession::gap(std::size_t index) const {
    check_index(index);
    return _timestamps[index] - (index == 0 ? 0 : _timestamps[index - 1]);
}

void MacroEditSession::check_index(std::size_t index) const {
    if (index >= size()) {
        throw std::out_of_range("no event " + std::to_string(index + 1) + " in " + std::to_string(size()));
    }
}

void MacroEditSession::check_indexes(const std::vector<std::size_t>& indexes) const {
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        check_index(indexes[i]);
        if (i > 0 && indexes[i] <= indexes[i - 1]) {
            throw std::invalid_argument("event indexes must be sorted and distinct");
        }
    }
}

void MacroEditSession::delete_events(const std::vector<std::size_t>& indexes) {
    check_indexes(indexes);
    if (indexes.empty()) {
        return;
    }
    const std::vector<Json>& events = event_list(_document);
    Step step;
    step.kind = Step::Kind::Removal;
    step.removal.indexes = indexes;
    step.removal.events.reserve(indexes.size());
    step.removal.ids.reserve(indexes.size());
    for (const std::size_t index : indexes) {
        step.removal.events.push_back(events[index]);
        step.removal.ids.push_back(_ids[index]);
    }
    Edit edit{.text = "Delete " + counted(indexes.size(), "event", "events"), .steps = {}};
    edit.steps.push_back(std::move(step));
    commit(std::move(edit));
}

void MacroEditSession::insert_delay(std::size_t before, std::uint64_t delay_ms) {
    if (before > size()) {
        check_index(before);
    }
    if (delay_ms == 0 || before == size()) {
        return; // nothing comes after the end to move
    }
    std::vector<std::uint64_t> after(_timestamps.begin() + static_cast<std::ptrdiff_t>(before), _timestamps.end());
    for (std::uint64_t& time : after) {
        time = later(time, delay_ms);
    }
    Edit edit{.text = "Insert a delay of " + std::to_string(delay_ms) + " ms", .steps = {}};
    Step step;
    step.kind = Step::Kind::Retime;
    step.retime = retime_from(before, std::move(after));
    edit.steps.push_back(std::move(step));
    commit(std::move(edit));
}

void MacroEditSession::set_gaps(const std::vector<std::size_t>& indexes, const GapSetting& setting) {
    check_indexes(indexes);
    if (indexes.empty()) {
        return;
    }
    if (setting.rule == GapSetting::Rule::Scaled && !(std::isfinite(setting.factor) && setting.factor >= 0)) {
        throw MacroValidationError("the gap factor must be a finite number of at least 0");
    }
    const auto new_gap = [&](std::size_t index) -> std::uint64_t {
        switch (setting.rule) {
        case GapSetting::Rule::AsRecorded:
            return _ids[index] < _original_gaps.size() ? _original_gaps[_ids[index]] : gap(index);
        case GapSetting::Rule::Fixed:
            return setting.fixed_ms;
        case GapSetting::Rule::Scaled: {
            const double scaled = round_half_to_even(static_cast<double>(gap(index)) * setting.factor);
            if (!(scaled < 18446744073709551616.0)) { // 2^64
                throw MacroValidationError("timestamp_ms is out of range: more than " + std::to_string(MAX_TIME));
            }
            return static_cast<std::uint64_t>(scaled);
        }
        case GapSetting::Rule::None:
            return 0;
        }
        return gap(index);
    };
    const std::size_t first = indexes.front();
    std::vector<std::uint64_t> after;
    after.reserve(size() - first);
    std::uint64_t previous = first == 0 ? 0 : _timestamps[first - 1];
    auto listed = indexes.begin();
    for (std::size_t index = first; index < size(); ++index) {
        const bool chosen = listed != indexes.end() && *listed == index;
        if (chosen) {
            ++listed;
        }
        previous = later(previous, chosen ? new_gap(index) : gap(index));
        after.push_back(previous);
    }
    if (std::equal(after.begin(), after.end(), _timestamps.begin() + static_cast<std::ptrdiff_t>(first))) {
        return;
    }
    Edit edit{.text = "Set " + counted(indexes.size(), "gap", "gaps"), .steps = {}};
    Step step;
    step.kind = Step::Kind::Retime;
    step.retime = retime_from(first, std::move(after));
    edit.steps.push_back(std::move(step));
    commit(std::move(edit));
}

void MacroEditSession::shift(std::size_t first, std::size_t last, std::int64_t delta_ms) {
    check_index(first);
    check_index(last);
    if (last < first) {
        throw std::invalid_argument("the range ends before it starts");
    }
    if (delta_ms == 0) {
        return;
    }
    std::vector<std::uint64_t> after(_timestamps.begin() + static_cast<std::ptrdiff_t>(first),
                                     _timestamps.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    const std::uint64_t magnitude =
        delta_ms < 0 ? static_cast<std::uint64_t>(-(delta_ms + 1)) + 1 : static_cast<std::uint64_t>(delta_ms);
    for (std::uint64_t& time : after) {
        if (delta_ms < 0 && time < magnitude) {
            throw MacroValidationError("timestamp_ms must be a non-negative integer");
        }
        time = delta_ms < 0 ? time - magnitude : later(time, magnitude);
    }
    if ((first > 0 && after.front() < _timestamps[first - 1]) ||
        (last + 1 < size() && after.back() > _timestamps[last + 1])) {
        throw MacroValidationError("events must be sorted by timestamp_ms");
    }
    Edit edit{.text = "Shift " + counted(after.size(), "event", "events"), .steps = {}};
    Step step;
    step.kind = Step::Kind::Retime;
    step.retime = retime_from(first, std::move(after));
    edit.steps.push_back(std::move(step));
    commit(std::move(edit));
}

void MacroEditSession::set_member(std::size_t index, const std::string& member, const nlohmann::ordered_json& value) {
    set_members(index, Json::object({{member, value}}));
}

void MacroEditSession::set_members(std::size_t index, const nlohmann::ordered_json& members) {
    check_index(index);
    if (!members.is_object() || members.empty()) {
        throw std::invalid_argument("no members to change");
    }
    const Json& current = event_list(_document)[index];
    const std::string& type = current.at("type").get_ref<const std::string&>();
    Json changed = current;
    std::string names;
    for (const auto& [member, value] : members.items()) {
        if (!editable_member(type, member)) {
            throw MacroValidationError(type + " events have no " + member + " to change");
        }
        changed[member] = value; // an existing member keeps its place
        names += (names.empty() ? "" : " and ") + member;
    }
    validate_event(changed);
    if (changed == current) {
        return;
    }
    Step step;
    step.splice.index = index;
    step.splice.removed = {current};
    step.splice.removed_ids = {_ids[index]};
    step.splice.inserted = {std::move(changed)};
    step.splice.inserted_ids = {_ids[index]};
    Edit edit{.text = "Change " + names, .steps = {}};
    edit.steps.push_back(std::move(step));
    commit(std::move(edit));
}

MacroEditSession::Retime MacroEditSession::retime_from(std::size_t first, std::vector<std::uint64_t> after) const {
    Retime retime;
    retime.first = first;
    retime.before.assign(_timestamps.begin() + static_cast<std::ptrdiff_t>(first),
                         _timestamps.begin() + static_cast<std::ptrdiff_t>(first + after.size()));
    retime.after = std::move(after);
    return retime;
}

void MacroEditSession::set_timestamp(std::size_t index, std::uint64_t value) {
    if (_timestamps[index] == value) {
        return; // untouched, so the member keeps the very form the file gave it
    }
    _timestamps[index] = value;
    event_list(_document)[index]["timestamp_ms"] = value;
}

namespace {

// Moves every element not listed towards the front, in one pass.
template <class T>
void erase_listed(std::vector<T>& items, const std::vector<std::size_t>& listed) {
    std::size_t kept = 0;
    auto next = listed.begin();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (next != listed.end() && *next == i) {
            ++next;
            continue;
        }
        if (kept != i) {
            items[kept] = std::move(items[i]);
        }
        ++kept;
    }
    items.resize(kept);
}

// The inverse: the listed places (indexes in the result) take the given values, the rest keep their order.
template <class T>
void insert_listed(std::vector<T>& items, const std::vector<std::size_t>& listed, const std::vector<T>& values) {
    std::size_t from = items.size();
    items.resize(items.size() + listed.size());
    std::size_t value = listed.size();
    for (std::size_t i = items.size(); i-- > 0 && value > 0;) {
        if (listed[value - 1] == i) {
            items[i] = values[--value];
        } else {
            items[i] = std::move(items[--from]);
        }
    }
}

} // namespace

void MacroEditSession::remove_at(const Removal& removal) {
    erase_listed(event_list(_document), removal.indexes);
    erase_listed(_ids, removal.indexes);
    erase_listed(_timestamps, removal.indexes);
    update_count();
}

void MacroEditSession::restore(const Removal& removal) {
    insert_listed(event_list(_document), removal.indexes, removal.events);
    insert_listed(_ids, removal.indexes, removal.ids);
    std::vector<std::uint64_t> times;
    times.reserve(removal.events.size());
    for (const Json& event : removal.events) {
        times.push_back(event.at("timestamp_ms").get<std::uint64_t>());
    }
    insert_listed(_timestamps, removal.indexes, times);
    update_count();
}

void MacroEditSession::apply(const Step& step, bool forward) {
    if (step.kind == Step::Kind::Removal) {
        if (forward) {
            remove_at(step.removal);
        } else {
            restore(step.removal);
        }
        return;
    }
    if (step.kind == Step::Kind::Retime) {
        const std::vector<std::uint64_t>& values = forward ? step.retime.after : step.retime.before;
        for (std::size_t i = 0; i < values.size(); ++i) {
            set_timestamp(step.retime.first + i, values[i]);
        }
        return;
    }
    const Splice& splice = step.splice;
    const std::vector<Json>& leaving = forward ? splice.removed : splice.inserted;
    const std::vector<Json>& coming = forward ? splice.inserted : splice.removed;
    const std::vector<std::uint64_t>& coming_ids = forward ? splice.inserted_ids : splice.removed_ids;
    const auto at = static_cast<std::ptrdiff_t>(splice.index);
    const auto count = static_cast<std::ptrdiff_t>(leaving.size());
    std::vector<Json>& events = event_list(_document);
    events.erase(events.begin() + at, events.begin() + at + count);
    events.insert(events.begin() + at, coming.begin(), coming.end());
    _ids.erase(_ids.begin() + at, _ids.begin() + at + count);
    _ids.insert(_ids.begin() + at, coming_ids.begin(), coming_ids.end());
    _timestamps.erase(_timestamps.begin() + at, _timestamps.begin() + at + count);
    std::vector<std::uint64_t> times;
    times.reserve(coming.size());
    for (const Json& event : coming) {
        times.push_back(event.at("timestamp_ms").get<std::uint64_t>());
    }
    _timestamps.insert(_timestamps.begin() + at, times.begin(), times.end());
    if (coming.size() != leaving.size()) {
        update_count();
    }
}

void MacroEditSession::update_count() {
    Json& count = _document["metadata"]["event_count"];
    if (size() == _original_size) {
        count = _original_count;
    } else {
        count = static_cast<std::int64_t>(size());
    }
}

void MacroEditSession::commit(Edit edit) {
    for (const Step& step : edit.steps) {
        apply(step, true);
    }
    if (_clean > _done) {
        _clean = std::numeric_limits<std::size_t>::max(); // the clean state can no longer be reached
    }
    _history.resize(_done);
    _history.push_back(std::move(edit));
    ++_done;
    ++_revision;
}

std::string MacroEditSession::undo_text() const {
    return can_undo() ? _history[_done - 1].text : std::string();
}

std::string MacroEditSession::redo_text() const {
    return can_redo() ? _history[_done].text : std::string();
}

void MacroEditSession::undo() {
    if (!can_undo()) {
        return;
    }
    --_done;
    const std::vector<Step>& steps = _history[_done].steps;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        apply(*step, false);
    }
    ++_revision;
}

void MacroEditSession::redo() {
    if (!can_redo()) {
        return;
    }
    for (const Step& step : _history[_done].steps) {
        apply(step, true);
    }
    ++_done;
    ++_revision;
}

MacroDocument edited_document(const MacroEditSession& session) {
    return session.document();
}

} // namespace korvel
