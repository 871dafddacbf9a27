// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/event_position.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "app/engine/safety.h"

namespace korvel {

namespace {

std::int64_t played_coordinate(const MacroDocument& value) {
    if (value.is_number_float()) {
        return round_to_int64_half_even(value.get<double>());
    }
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
        throw std::range_error("position does not fit in 64 bits");
    }
    return value.get<std::int64_t>();
}

} // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> played_position(const MacroEvent& event) {
    const auto type = event.find("type");
    if (type == event.end() || !type->is_string() || !type->get_ref<const std::string&>().starts_with("mouse_")) {
        return std::nullopt;
    }
    const auto x = event.find("x");
    const auto y = event.find("y");
    if (x == event.end() || y == event.end() || !x->is_number() || !y->is_number()) {
        return std::nullopt;
    }
    try {
        return std::pair{played_coordinate(*x), played_coordinate(*y)};
    } catch (const std::range_error&) {
        return std::nullopt;
    }
}

std::optional<std::pair<std::int64_t, std::int64_t>> played_position(const CompactMacro& macro, std::size_t index) {
    if (const MacroEvent* tree = macro.irregular_event(index)) {
        return played_position(*tree);
    }
    const CompactEvent& record = macro.record(index);
    if (record.kind == CompactKind::key_press || record.kind == CompactKind::key_release) {
        return std::nullopt;
    }
    return std::pair{record.x, record.y};
}

} // namespace korvel
