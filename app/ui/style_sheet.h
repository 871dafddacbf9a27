// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace korvel {

// The main window's style sheet: dark, monospace, square borders, with the status badge coloured by
// its "state" property. Set on the window, so the message boxes it parents share the look.
QString window_style_sheet();

} // namespace korvel
