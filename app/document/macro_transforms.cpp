// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/macro_transforms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "app/base/rounding.h"
#include "app/document/monitor_layout.h"

namespace korvel {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::uint64_t LATEST = std::numeric_limits<std::uint64_t>::max();

CompactKind kind_of(const CompactMacro& macro, std::size_t index) {
    if (const MacroEvent* tree = macro.irregular_event(index)) {
        const auto& type = tree->at("type").get_ref<const std::string&>();
        return static_cast<CompactKind>(std::find(EVENT_TYPES.begin(), EVENT_TYPES.end(), type) - EVENT_TYPES.begin());
    }
    return macro.record(index).kind;
}

std::uint64_t time_of(const CompactMacro& macro, std::size_t index) {
    return macro.record(index).timestamp_ms;
}

std::pair<double, double> position_of(const CompactMacro& macro, std::size_t index) {
    if (const MacroEvent* tree = macro.irregular_event(index)) {
        return {tree->at("x").get<double>(), tree->at("y").get<double>()};
    }
    const CompactEvent& record = macro.record(index);
    return {static_cast<double>(record.x), static_cast<double>(record.y)};
}

// A press or a release: a key by its text, a button by its name (a thumb button by its side_button).
struct Input {
    bool is_key = false;
    std::string name;
    bool pressed = false;
    Json x;
    Json y;
    bool same_input(const Input& other) const { return is_key == other.is_key && name == other.name; }
};

std::optional<Input> input_of(const CompactMacro& macro, std::size_t index) {
    const CompactKind kind = kind_of(macro, index);
    const bool is_key = kind == CompactKind::key_press || kind == CompactKind::key_release;
    if (!is_key && kind != CompactKind::mouse_click) {
        return std::nullopt;
    }
    Input input;
    input.is_key = is_key;
    if (const MacroEvent* tree = macro.irregular_event(index)) {
        if (is_key) {
            input.name = tree->at("key").get<std::string>();
            input.pressed = kind == CompactKind::key_press;
            return input;
        }
        input.name = clicked_button(*tree);
        input.pressed = tree->at("pressed").get<bool>();
        input.x = tree->at("x");
        input.y = tree->at("y");
        return input;
    }
    const CompactEvent& record = macro.record(index);
    input.name = macro.text(record.text);
    input.pressed = is_key ? kind == CompactKind::key_press : record.pressed();
    input.x = record.x;
    input.y = record.y;
    return input;
}

// The release of a held input as the recorder would write it.
MacroEvent release_of(const Input& input, std::uint64_t timestamp_ms) {
    if (input.is_key) {
        return {{"timestamp_ms", timestamp_ms}, {"type", "key_release"}, {"key", input.name}};
    }
    const bool side = std::find(SIDE_BUTTONS.begin(), SIDE_BUTTONS.end(), input.name) != SIDE_BUTTONS.end();
    MacroEvent event = {{"timestamp_ms", timestamp_ms},
                        {"type", "mouse_click"},
                        {"x", input.x},
                        {"y", input.y},
                        {"button", side ? "unknown" : input.name},
                        {"pressed", false}};
    if (side) {
        event["side_button"] = input.name;
    }
    return event;
}

void count_changed(CompactMacro& macro, std::size_t before) {
    if (macro.size() != before) {
        macro.metadata()["event_count"] = static_cast<std::int64_t>(macro.size());
    }
}

std::uint64_t later_by(std::uint64_t moment, std::uint64_t gap) {
    if (gap > LATEST - moment) {
        throw std::range_error("the macro would run past the latest timestamp a file can hold");
    }
    return moment + gap;
}

} // namespace

std::size_t thin_moves(CompactMacro& macro, std::int64_t min_pixels, std::int64_t min_ms) {
    if (min_pixels < 0 || min_ms < 0) {
        throw std::invalid_argument("the distance and the time to thin by must be 0 or more");
    }
    const std::size_t before = macro.size();
    std::optional<std::pair<double, double>> last_position;
    std::uint64_t last_time = 0;
    const auto pixels = static_cast<double>(min_pixels);
    macro.retain([&](std::size_t index) {
        if (kind_of(macro, index) != CompactKind::mouse_move) {
            return true;
        }
        const auto position = position_of(macro, index);
        const std::uint64_t time = time_of(macro, index);
        bool keep = !last_position;
        if (!keep && index + 1 < before) {
            const CompactKind next = kind_of(macro, index + 1);
            keep = next == CompactKind::mouse_click || next == CompactKind::mouse_scroll;
        }
        if (!keep) {
            const bool soon = time - last_time < static_cast<std::uint64_t>(min_ms);
            const bool near = std::abs(position.first - last_position->first) < pixels &&
                              std::abs(position.second - last_position->second) < pixels;
            keep = !soon && !near;
        }
        if (keep) {
            last_position = position;
            last_time = time;
        }
        return keep;
    });
    count_changed(macro, before);
    return before - macro.size();
}

void retime(CompactMacro& macro, const RetimeOptions& options) {
    if (options.factor && !(std::isfinite(*options.factor) && *options.factor > 0)) {
        throw std::invalid_argument("the time factor must be a number above 0");
    }
    const auto scaled = [&options](std::uint64_t time) {
        if (!options.factor) {
            return time;
        }
        const double value = round_half_to_even(static_cast<double>(time) * *options.factor);
        if (!(value < 18446744073709551616.0)) {
            throw std::range_error("the macro would run past the latest timestamp a file can hold");
        }
        return static_cast<std::uint64_t>(value);
    };
    std::uint64_t previous_scaled = 0;
    std::uint64_t previous = 0;
    for (std::size_t index = 0; index < macro.size(); ++index) {
        const std::uint64_t moment = scaled(time_of(macro, index));
        std::uint64_t time = moment;
        if (index > 0) {
            std::uint64_t gap = options.fixed_gap_ms ? *options.fixed_gap_ms : moment - previous_scaled;
            if (!options.fixed_gap_ms && options.max_gap_ms) {
                gap = std::min(gap, *options.max_gap_ms);
            }
            time = later_by(previous, gap);
        }
        previous_scaled = moment;
        previous = time;
        macro.set_timestamp(index, time);
    }
}

void cut(CompactMacro& macro, std::uint64_t from_ms, std::uint64_t to_ms) {
    if (from_ms > to_ms) {
        throw std::invalid_argument("the cut's start must not be after its end");
    }
    const std::size_t before = macro.size();
    std::vector<Input> held; // in the order of their latest press
    macro.retain([&](std::size_t index) {
        const std::uint64_t time = time_of(macro, index);
        if (time < from_ms || time > to_ms) {
            return false;
        }
        std::optional<Input> input = input_of(macro, index);
        if (!input) {
            return true;
        }
        const auto down = std::find_if(held.begin(), held.end(), [&](const Input& h) { return h.same_input(*input); });
        if (!input->pressed) {
            if (down == held.end()) {
                return false; // its press was before the cut
            }
            held.erase(down);
            return true;
        }
        if (down != held.end()) {
            held.erase(down);
        }
        held.push_back(std::move(*input));
        return true;
    });
    for (std::size_t index = 0; index < macro.size(); ++index) {
        macro.set_timestamp(index, time_of(macro, index) - from_ms);
    }
    const std::uint64_t end = macro.size() == 0 ? 0 : time_of(macro, macro.size() - 1);
    for (auto input = held.rbegin(); input != held.rend(); ++input) {
        macro.append(release_of(*input, end));
    }
    count_changed(macro, before);
}

void merge(CompactMacro& macro, const CompactMacro& next, std::uint64_t gap_ms) {
    const ScreenSize size = recorded_screen_size(macro.skeleton());
    const ScreenSize next_size = recorded_screen_size(next.skeleton());
    const Json& metadata = macro.skeleton().at("metadata");
    const Json& next_metadata = next.skeleton().at("metadata");
    const std::string member(MONITORS_MEMBER);
    const auto monitors = metadata.find(member);
    const auto next_monitors = next_metadata.find(member);
    const bool same_layout = (monitors == metadata.end()) == (next_monitors == next_metadata.end()) &&
                             (monitors == metadata.end() || *monitors == *next_monitors);
    if (size.width() != next_size.width() || size.height() != next_size.height() || !same_layout) {
        throw std::invalid_argument("the macros were recorded on different screens (" + std::to_string(size.width()) +
                                    "x" + std::to_string(size.height()) + " and " + std::to_string(next_size.width()) +
                                    "x" + std::to_string(next_size.height()) +
                                    (same_layout ? "" : ", or other monitors") + "): scale one to the other first");
    }
    const std::size_t before = macro.size();
    const std::size_t count = next.size(); // next may be macro itself
    if (count == 0) {
        return;
    }
    const std::uint64_t start = before == 0 ? 0 : later_by(time_of(macro, before - 1), gap_ms);
    const std::uint64_t first = time_of(next, 0);
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint64_t time = later_by(start, time_of(next, index) - first);
        macro.append_from(next, index);
        macro.set_timestamp(macro.size() - 1, time);
    }
    count_changed(macro, before);
}

MacroSummary summarize(const CompactMacro& macro) {
    MacroSummary summary;
    summary.counts.assign(EVENT_TYPES.size(), 0);
    summary.events = macro.size();
    for (std::size_t index = 0; index < macro.size(); ++index) {
        ++summary.counts[static_cast<std::size_t>(kind_of(macro, index))];
        if (const std::optional<Input> input = input_of(macro, index)) {
            ++(input->is_key ? summary.keys : summary.buttons)[input->name];
        }
    }
    if (macro.size() > 0) {
        summary.duration_ms = time_of(macro, macro.size() - 1);
    }
    const ScreenSize size = recorded_screen_size(macro.skeleton());
    summary.screen_width = size.width();
    summary.screen_height = size.height();
    if (const std::optional<MonitorLayout> layout = recorded_monitor_layout(macro.skeleton())) {
        summary.monitors = layout->size();
    }
    return summary;
}

} // namespace korvel
