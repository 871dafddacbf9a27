// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/monitor_mapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "app/base/rounding.h"

namespace korvel {

namespace {

// Positions beyond this pass through double arithmetic and saturate; below it integer steps are exact.
constexpr std::int64_t EXACT_LIMIT = std::int64_t{1} << 52;

std::size_t primary_of(const MonitorLayout& layout) {
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i].primary) {
            return i;
        }
    }
    // Without a flag, the monitor at the origin is the one the system treats as primary.
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i].contains(0, 0)) {
            return i;
        }
    }
    return 0;
}

// The indices other than skip, from the left (then from the top).
std::vector<std::size_t> others_from_the_left(const MonitorLayout& layout, std::size_t skip) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (i != skip) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(layout[a].x, layout[a].y) < std::tie(layout[b].x, layout[b].y);
    });
    return order;
}

auto sort_key(const Monitor& m) {
    return std::make_tuple(m.x, m.y, m.width, m.height, m.scale, m.primary);
}

bool same_monitors(MonitorLayout a, MonitorLayout b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto by_key = [](const Monitor& l, const Monitor& r) { return sort_key(l) < sort_key(r); };
    std::sort(a.begin(), a.end(), by_key);
    std::sort(b.begin(), b.end(), by_key);
    return a == b;
}

std::int64_t saturate(double value) {
    if (!(value > -9223372036854775808.0)) {
        return std::numeric_limits<std::int64_t>::min();
    }
    if (!fits_int64(value)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(value);
}

// One axis: position p on [from, from + from_size) to the same relative spot on [to, to + to_size), pixel
// centre to pixel centre; a position on the source stays on the target.
std::int64_t map_axis(std::int64_t p, std::int64_t from, std::int64_t from_size, std::int64_t to,
                      std::int64_t to_size) {
    const bool inside = p >= from && p - from < from_size;
    if (p > -EXACT_LIMIT && p < EXACT_LIMIT) {
        if (from_size == to_size) {
            return to + (p - from);
        }
        const double offset =
            (static_cast<double>(p - from) + 0.5) * static_cast<double>(to_size) / static_cast<double>(from_size) - 0.5;
        const auto mapped = to + static_cast<std::int64_t>(round_half_to_even(offset));
        return inside ? std::clamp(mapped, to, to + to_size - 1) : mapped;
    }
    const double scaled = (static_cast<double>(p) - static_cast<double>(from)) * static_cast<double>(to_size) /
                          static_cast<double>(from_size);
    return saturate(round_half_to_even(static_cast<double>(to) + scaled));
}

// How far a position lies from a monitor, squared; 0 on it.
double distance_squared(const Monitor& m, std::int64_t x, std::int64_t y) {
    const auto gap = [](double p, double low, double high) { return p < low ? low - p : (p > high ? p - high : 0.0); };
    const double dx = gap(static_cast<double>(x), static_cast<double>(m.x), static_cast<double>(m.x + m.width - 1));
    const double dy = gap(static_cast<double>(y), static_cast<double>(m.y), static_cast<double>(m.y + m.height - 1));
    return dx * dx + dy * dy;
}

} // namespace

MonitorMapping::MonitorMapping(MonitorLayout recorded, MonitorLayout current)
    : _recorded(std::move(recorded)), _current(std::move(current)), _counterparts(_recorded.size()) {
    if (_recorded.empty() || _current.empty()) {
        _identity = true; // nothing to map through
        return;
    }
    _identity = same_monitors(_recorded, _current);
    _current_primary = primary_of(_current);
    const std::size_t recorded_primary = primary_of(_recorded);
    _counterparts[recorded_primary] = _current_primary;

    const std::vector<std::size_t> recorded_others = others_from_the_left(_recorded, recorded_primary);
    const std::vector<std::size_t> current_others = others_from_the_left(_current, _current_primary);
    if (recorded_others.size() == current_others.size()) {
        for (std::size_t i = 0; i < recorded_others.size(); ++i) {
            _counterparts[recorded_others[i]] = current_others[i];
        }
        return;
    }
    // Unequal counts: a size found once on each side identifies a monitor; any other stays missing.
    using Size = std::pair<std::int64_t, std::int64_t>;
    std::map<Size, std::vector<std::size_t>> recorded_by_size;
    std::map<Size, std::vector<std::size_t>> current_by_size;
    for (const std::size_t i : recorded_others) {
        recorded_by_size[{_recorded[i].width, _recorded[i].height}].push_back(i);
    }
    for (const std::size_t i : current_others) {
        current_by_size[{_current[i].width, _current[i].height}].push_back(i);
    }
    for (const auto& [size, indices] : recorded_by_size) {
        const auto match = current_by_size.find(size);
        if (indices.size() == 1 && match != current_by_size.end() && match->second.size() == 1) {
            _counterparts[indices.front()] = match->second.front();
        }
    }
}

std::vector<std::size_t> MonitorMapping::missing() const {
    std::vector<std::size_t> result;
    for (std::size_t i = 0; i < _counterparts.size(); ++i) {
        if (!_counterparts[i] && !_identity) {
            result.push_back(i);
        }
    }
    return result;
}

std::size_t MonitorMapping::recorded_monitor_of(std::int64_t x, std::int64_t y) const {
    std::size_t best = 0;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < _recorded.size(); ++i) {
        const double distance = distance_squared(_recorded[i], x, y);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

std::pair<std::int64_t, std::int64_t> MonitorMapping::map(std::int64_t x, std::int64_t y) const {
    if (_identity) {
        return {x, y};
    }
    const std::size_t source = recorded_monitor_of(x, y);
    const Monitor& from = _recorded[source];
    const Monitor& to = _current[_counterparts[source].value_or(_current_primary)];
    return {map_axis(x, from.x, from.width, to.x, to.width), map_axis(y, from.y, from.height, to.y, to.height)};
}

bool MonitorMapping::on_a_monitor(std::int64_t x, std::int64_t y) const {
    return std::any_of(_current.begin(), _current.end(), [&](const Monitor& m) { return m.contains(x, y); });
}

} // namespace korvel
