// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/own_window_area.h"

#include <algorithm>
#include <utility>

namespace korvel {

void OwnWindowArea::set(std::vector<Rect> rects) {
    std::lock_guard lock(_mutex);
    _rects = std::move(rects);
}

bool OwnWindowArea::contains(std::int64_t x, std::int64_t y) const {
    std::lock_guard lock(_mutex);
    return std::any_of(_rects.begin(), _rects.end(),
                       [&](const Rect& r) { return x >= r.x && y >= r.y && x - r.x < r.width && y - r.y < r.height; });
}

} // namespace korvel
