// SPDX-License-Identifier: GPL-3.0-or-later
// Korvel's window as a Windows test sees it on the screen: its state badge and where its buttons and
// check boxes are, found from the colours of the window's style sheet (app/ui/style_sheet.cpp), not from
// fixed positions, so a change of fonts or layout moves the clicks with it.
#pragma once

#include "app/base/windows_api.h"

#include <optional>
#include <string>
#include <vector>

#include "tests/windows/desktop.h"

namespace korvel::test::windows {

class KorvelWindow {
public:
    explicit KorvelWindow(HWND window) : _window(window) {}

    HWND handle() const { return _window; }
    RECT screen_rect() const { return client_rect_on_screen(_window); }
    Screenshot screenshot() const { return Screenshot(screen_rect()); }

    // "idle", "recording", "playing", "stopped", or "" when no badge shows (yet).
    std::string badge() const;
    // Waits until the badge says state; false when it does not within the limit.
    bool wait_for_badge(const std::string& state, int seconds = 60) const;

    // Screen positions of the centres of REC, SAVE and LOAD.
    POINT record_button() const;
    POINT save_button() const;
    POINT load_button() const;
    // The four check boxes' indicators in reading order: infinite playback, record keyboard input, record
    // mouse movement, scale coordinates (screen rectangles).
    std::vector<RECT> check_boxes() const;
    // Whether the check box whose indicator check_boxes() found is checked; none while it is between looks.
    std::optional<bool> check_state(const RECT& indicator) const;

private:
    RECT record_box(const Screenshot& shot) const;
    POINT button_below(const Screenshot& shot, int column, int from_row) const;

    HWND _window;
};

} // namespace korvel::test::windows
