// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace korvel {

// Where Korvel's own windows lie on the desktop, frames included, in the physical pixels that recorded
// positions use. The window sets it on the GUI thread whenever it moves; the recorder reads it on the
// listener threads to leave out input that went to Korvel itself (the click on END REC and the pointer's
// way to it).
class OwnWindowArea {
public:
    struct Rect {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
        bool operator==(const Rect&) const = default;
    };

    void set(std::vector<Rect> rects);
    bool contains(std::int64_t x, std::int64_t y) const;

private:
    mutable std::mutex _mutex;
    std::vector<Rect> _rects;
};

} // namespace korvel
