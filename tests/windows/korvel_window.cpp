// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/windows/korvel_window.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace korvel::test::windows {

namespace {

// The style sheet's colours.
constexpr std::uint32_t STATUS_PANEL_BORDER = 0x2dd4bf;
constexpr std::uint32_t RECORD_BUTTON = 0x38bdf8;
constexpr std::uint32_t BUTTON_BORDER = 0x4b5563;
constexpr std::uint32_t DISABLED_BUTTON_BORDER = 0x242b38;
constexpr std::uint32_t INDICATOR = 0xffffff;
constexpr std::array<std::pair<const char*, std::uint32_t>, 4> BADGES = {{
    {"idle", 0xd1d5db},
    {"recording", 0xdc2626},
    {"playing", 0x7cff6b},
    {"stopped", 0xf59e0b},
}};

bool is_panel_border_row(const Screenshot& shot, int y) {
    return shot.count(STATUS_PANEL_BORDER, RECT{0, y, shot.width(), y + 1}) > shot.width() / 2;
}

// Keeps the window as it was for a look at the failure.
std::runtime_error not_found(const Screenshot& shot, const std::string& what) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring picture = std::wstring(temp) + L"korvel-window-failure.bmp";
    shot.save_bmp(picture);
    return std::runtime_error("cannot find " + what + " in Korvel's window (it looked like " + narrow(picture) + ")");
}

} // namespace

std::string KorvelWindow::badge() const {
    const Screenshot shot = screenshot();
    // The badge fills the status panel's first rows: the rows between its top border and its bottom one.
    int top = 0;
    while (top < shot.height() && !is_panel_border_row(shot, top)) {
        ++top;
    }
    while (top < shot.height() && is_panel_border_row(shot, top)) {
        ++top;
    }
    int bottom = top;
    while (bottom < shot.height() && !is_panel_border_row(shot, bottom)) {
        ++bottom;
    }
    if (bottom >= shot.height()) {
        return "";
    }
    const RECT inside{0, top, shot.width(), bottom};
    std::string best;
    int most = 200; // a badge is thousands of pixels; a few of a colour are text or an edge
    for (const auto& [name, colour] : BADGES) {
        if (const int found = shot.count(colour, inside); found > most) {
            most = found;
            best = name;
        }
    }
    return best;
}

bool KorvelWindow::wait_for_badge(const std::string& state, int seconds) const {
    return wait_until([&] { return badge() == state; }, std::chrono::seconds(seconds));
}

RECT KorvelWindow::record_box(const Screenshot& shot) const {
    RECT box{shot.width(), shot.height(), -1, -1};
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.at(x, y) == RECORD_BUTTON) {
                box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                           std::max<LONG>(box.bottom, y + 1)};
            }
        }
    }
    if (box.right < 0) {
        throw not_found(shot, "the REC button");
    }
    return box;
}

POINT KorvelWindow::record_button() const {
    const RECT screen = screen_rect();
    const RECT box = record_box(screenshot());
    return POINT{screen.left + (box.left + box.right) / 2, screen.top + (box.top + box.bottom) / 2};
}

// The centre of the first bordered button met going down a column from a row: its top border, then the
// next border row below.
POINT KorvelWindow::button_below(const Screenshot& shot, int column, int from_row) const {
    const auto is_border = [&](int y) {
        const std::uint32_t pixel = shot.at(column, y);
        return pixel == BUTTON_BORDER || pixel == DISABLED_BUTTON_BORDER;
    };
    int top = from_row;
    while (top < shot.height() && !is_border(top)) {
        ++top;
    }
    int inside = top;
    while (inside < shot.height() && is_border(inside)) {
        ++inside;
    }
    int bottom = inside;
    while (bottom < shot.height() && !is_border(bottom)) {
        ++bottom;
    }
    if (bottom >= shot.height()) {
        throw not_found(shot, "a button below row " + std::to_string(from_row));
    }
    const RECT screen = screen_rect();
    return POINT{screen.left + column, screen.top + (top + bottom) / 2};
}

POINT KorvelWindow::save_button() const {
    const Screenshot shot = screenshot();
    const RECT rec = record_box(shot);
    return button_below(shot, (rec.left + rec.right) / 2, rec.bottom + 1);
}

POINT KorvelWindow::load_button() const {
    const Screenshot shot = screenshot();
    const RECT rec = record_box(shot);
    // LOAD spans the two columns right of SAVE.
    return button_below(shot, (rec.right + shot.width()) / 2, rec.bottom + 1);
}

std::vector<RECT> KorvelWindow::check_boxes() const {
    const Screenshot shot = screenshot();
    const RECT rec = record_box(shot);
    const int below_buttons = rec.bottom + 2 * (rec.bottom - rec.top);
    // Indicators are the only solid white squares below the buttons: flood-fill each white area.
    std::vector<char> seen(static_cast<std::size_t>(shot.width()) * shot.height(), 0);
    std::vector<RECT> found;
    std::vector<LONG> areas;
    for (int y = below_buttons; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (seen[static_cast<std::size_t>(y) * shot.width() + x] || shot.at(x, y) != INDICATOR) {
                continue;
            }
            RECT box{x, y, x + 1, y + 1};
            LONG area = 0;
            std::vector<POINT> stack{{x, y}};
            seen[static_cast<std::size_t>(y) * shot.width() + x] = 1;
            while (!stack.empty()) {
                const POINT p = stack.back();
                stack.pop_back();
                ++area;
                box = RECT{std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x + 1),
                           std::max(box.bottom, p.y + 1)};
                for (const POINT next :
                     {POINT{p.x + 1, p.y}, POINT{p.x - 1, p.y}, POINT{p.x, p.y + 1}, POINT{p.x, p.y - 1}}) {
                    if (next.x < 0 || next.y < below_buttons || next.x >= shot.width() || next.y >= shot.height()) {
                        continue;
                    }
                    char& mark = seen[static_cast<std::size_t>(next.y) * shot.width() + next.x];
                    if (!mark && shot.at(next.x, next.y) == INDICATOR) {
                        mark = 1;
                        stack.push_back(next);
                    }
                }
            }
            found.push_back(box);
            areas.push_back(area);
        }
    }
    // A check mark may cut an indicator's white in two: white areas whose boxes touch are one indicator.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < found.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < found.size() && !merged; ++j) {
                RECT grown = found[i];
                InflateRect(&grown, 1, 1);
                RECT overlap;
                if (IntersectRect(&overlap, &grown, &found[j])) {
                    UnionRect(&found[i], &found[i], &found[j]);
                    areas[i] += areas[j];
                    found.erase(found.begin() + static_cast<std::ptrdiff_t>(j));
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
    }
    std::vector<RECT> indicators;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const LONG width = found[i].right - found[i].left;
        const LONG height = found[i].bottom - found[i].top;
        if (width >= 8 && height >= 8 && width <= 24 && height <= 24 && areas[i] * 2 >= width * height) {
            indicators.push_back(found[i]);
        }
    }
    found = std::move(indicators);
    // Reading order: rows first (indicators of one row share their top within a pixel or two).
    std::sort(found.begin(), found.end(), [](const RECT& a, const RECT& b) {
        return std::abs(a.top - b.top) > 3 ? a.top < b.top : a.left < b.left;
    });
    const RECT screen = screen_rect();
    for (RECT& box : found) {
        OffsetRect(&box, screen.left, screen.top);
    }
    return found;
}

std::optional<bool> KorvelWindow::check_state(const RECT& indicator) const {
    // Checked: a dark neutral check mark on a square that is still mostly white. Unchecked: white only. Anything
    // else is the box caught between two looks (pressed, mid-repaint, or in the window's dark blue): unsettled.
    const Screenshot shot(indicator);
    int white = 0;
    int dark = 0;
    int other = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const std::uint32_t pixel = shot.at(x, y);
            const std::uint32_t red = (pixel >> 16) & 0xFF;
            const std::uint32_t green = (pixel >> 8) & 0xFF;
            const std::uint32_t blue = pixel & 0xFF;
            const bool neutral = red == green && green == blue;
            if (neutral && red >= 0xF8) {
                ++white;
            } else if (neutral && red <= 0x70) {
                ++dark;
            } else {
                ++other;
            }
        }
    }
    const int all = white + dark + other;
    if (white * 2 < all) {
        return std::nullopt;
    }
    if (dark >= 6) {
        return true;
    }
    if (dark == 0 && other * 4 <= all) {
        return false;
    }
    return std::nullopt;
}

} // namespace korvel::test::windows
