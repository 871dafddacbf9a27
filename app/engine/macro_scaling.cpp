// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/macro_scaling.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/document/monitor_layout.h"
#include "app/engine/event_position.h"
#include "app/engine/monitor_mapping.h"
#include "app/engine/safety.h"

namespace korvel {

namespace {

bool is_pointer_event(const CompactMacro& macro, std::size_t index) {
    if (const MacroEvent* tree = macro.irregular_event(index)) {
        return tree->at("type").get_ref<const std::string&>().starts_with("mouse_");
    }
    const CompactKind kind = macro.record(index).kind;
    return kind != CompactKind::key_press && kind != CompactKind::key_release;
}

// The document with a new screen size and layout (none: the member goes).
void set_screen(CompactMacro& macro, std::int64_t width, std::int64_t height, const MonitorLayout* layout) {
    MacroDocument skeleton = macro.skeleton();
    auto& metadata = skeleton.at("metadata");
    metadata["screen_width"] = width;
    metadata["screen_height"] = height;
    if (layout != nullptr) {
        set_monitor_layout(skeleton, *layout);
    } else {
        metadata.erase(std::string(MONITORS_MEMBER));
    }
    macro.replace_skeleton(std::move(skeleton));
}

} // namespace

void scale_to_screen(CompactMacro& macro, std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("the screen size to scale to must be positive, not " + std::to_string(width) + "x" +
                                    std::to_string(height));
    }
    const ScreenSize recorded = recorded_screen_size(macro.skeleton());
    for (std::size_t index = 0; index < macro.size(); ++index) {
        if (!is_pointer_event(macro, index)) {
            continue;
        }
        double x = 0;
        double y = 0;
        if (const MacroEvent* tree = macro.irregular_event(index)) {
            x = tree->at("x").get<double>();
            y = tree->at("y").get<double>();
        } else {
            x = static_cast<double>(macro.record(index).x);
            y = static_cast<double>(macro.record(index).y);
        }
        const auto [sx, sy] = scale_coordinate(x, y, recorded.width(), recorded.height(), width, height, true);
        macro.set_position(index, sx, sy);
    }
    std::optional<MonitorLayout> layout = recorded_monitor_layout(macro.skeleton());
    if (layout) {
        const double rx = static_cast<double>(width) / static_cast<double>(recorded.width());
        const double ry = static_cast<double>(height) / static_cast<double>(recorded.height());
        for (Monitor& monitor : *layout) {
            const auto [x, y] = scale_coordinate(static_cast<double>(monitor.x), static_cast<double>(monitor.y),
                                                 recorded.width(), recorded.height(), width, height, true);
            monitor.x = x;
            monitor.y = y;
            monitor.width =
                std::max<std::int64_t>(1, round_to_int64_half_even(static_cast<double>(monitor.width) * rx));
            monitor.height =
                std::max<std::int64_t>(1, round_to_int64_half_even(static_cast<double>(monitor.height) * ry));
        }
    }
    set_screen(macro, width, height, layout ? &*layout : nullptr);
}

std::size_t scale_to_layout(CompactMacro& macro, const MonitorLayout& layout) {
    if (layout.empty()) {
        throw std::invalid_argument("the layout to scale to has no monitor");
    }
    {
        MacroDocument check = {{"metadata", MacroDocument::object()}};
        set_monitor_layout(check, layout);
        try {
            validate_monitor_layout(check["metadata"]);
        } catch (const MacroValidationError& error) {
            throw std::invalid_argument(std::string("the layout to scale to cannot be kept in a file: ") +
                                        error.what());
        }
    }
    const ScreenSize size = recorded_screen_size(macro.skeleton());
    MonitorLayout recorded = recorded_monitor_layout(macro.skeleton())
                                 .value_or(MonitorLayout{{0, 0, size.width(), size.height(), 1.0, true}});
    const MonitorMapping mapping(std::move(recorded), layout);
    const std::vector<std::size_t> missing = mapping.missing();
    std::size_t fallen_back = 0;
    for (std::size_t index = 0; index < macro.size(); ++index) {
        const auto position = played_position(macro, index);
        if (!position) {
            continue;
        }
        const auto [x, y] = *position;
        if (std::find(missing.begin(), missing.end(), mapping.recorded_monitor_of(x, y)) != missing.end()) {
            ++fallen_back;
        }
        const auto [mx, my] = mapping.map(x, y);
        macro.set_position(index, mx, my);
    }
    const auto primary = std::find_if(layout.begin(), layout.end(), [](const Monitor& m) { return m.primary; });
    const Monitor& main = primary != layout.end() ? *primary : layout.front();
    set_screen(macro, main.width, main.height, &layout);
    return fallen_back;
}

} // namespace korvel
