// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/monitor_layout.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "app/document/errors.h"

namespace korvel {

namespace {

using Json = nlohmann::ordered_json;

// Monitor coordinates stay far inside 64 bits, so that mapping a position never overflows.
constexpr std::int64_t COORDINATE_LIMIT = std::int64_t{1} << 31;

[[noreturn]] void refuse(const std::string& what) {
    throw MacroValidationError("metadata monitors: " + what);
}

std::int64_t whole_number(const Json& monitor, const char* member, std::size_t index, std::int64_t lowest) {
    const auto it = monitor.find(member);
    if (it == monitor.end()) {
        refuse("monitor " + std::to_string(index) + " has no " + member);
    }
    if (!it->is_number_integer()) {
        refuse("monitor " + std::to_string(index) + " " + member + " must be a whole number");
    }
    const bool is_unsigned = it->is_number_unsigned();
    const std::int64_t value = is_unsigned && it->get<std::uint64_t>() > static_cast<std::uint64_t>(COORDINATE_LIMIT)
                                   ? COORDINATE_LIMIT
                                   : it->get<std::int64_t>();
    if (value < lowest || value >= COORDINATE_LIMIT) {
        refuse("monitor " + std::to_string(index) + " " + member + " is out of range");
    }
    return value;
}

Monitor read_monitor(const Json& value, std::size_t index) {
    if (!value.is_object()) {
        refuse("monitor " + std::to_string(index) + " must be an object");
    }
    Monitor monitor;
    monitor.x = whole_number(value, "x", index, -COORDINATE_LIMIT);
    monitor.y = whole_number(value, "y", index, -COORDINATE_LIMIT);
    monitor.width = whole_number(value, "width", index, 1);
    monitor.height = whole_number(value, "height", index, 1);
    if (const auto scale = value.find("scale"); scale != value.end()) {
        if (!scale->is_number() || !std::isfinite(scale->get<double>()) || scale->get<double>() <= 0) {
            refuse("monitor " + std::to_string(index) + " scale must be a positive number");
        }
        monitor.scale = scale->get<double>();
    }
    if (const auto primary = value.find("primary"); primary != value.end()) {
        if (!primary->is_boolean()) {
            refuse("monitor " + std::to_string(index) + " primary must be true or false");
        }
        monitor.primary = primary->get<bool>();
    }
    return monitor;
}

std::optional<MonitorLayout> read_layout(const Json& metadata) {
    const auto member = metadata.find(MONITORS_MEMBER);
    if (member == metadata.end()) {
        return std::nullopt;
    }
    if (!member->is_array() || member->empty()) {
        refuse("must be a non-empty list");
    }
    MonitorLayout layout;
    layout.reserve(member->size());
    int primaries = 0;
    for (std::size_t index = 0; index < member->size(); ++index) {
        layout.push_back(read_monitor((*member)[index], index));
        primaries += layout.back().primary ? 1 : 0;
    }
    if (primaries > 1) {
        refuse("more than one monitor is primary");
    }
    return layout;
}

} // namespace

std::optional<MonitorLayout> recorded_monitor_layout(const MacroDocument& document) {
    return read_layout(document.at("metadata"));
}

void validate_monitor_layout(const MacroDocument& metadata) {
    read_layout(metadata);
}

void set_monitor_layout(MacroDocument& document, const MonitorLayout& layout) {
    Json monitors = Json::array();
    for (const Monitor& monitor : layout) {
        monitors.push_back({{"x", monitor.x},
                            {"y", monitor.y},
                            {"width", monitor.width},
                            {"height", monitor.height},
                            {"scale", monitor.scale},
                            {"primary", monitor.primary}});
    }
    document["metadata"][std::string(MONITORS_MEMBER)] = std::move(monitors);
}

} // namespace korvel
