// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace korvel {

// A duration as seconds with exactly one decimal and a trailing "s" ("0.2s"), never with a thousands
// separator. The digit is rounded from the exact value of the double, a tie going to the even digit,
// so 0.25 shows as "0.2s" and 0.35 (just below 0.35 as a double) as "0.3s".
QString seconds_text(double seconds);

// The last component of a path without its extension. The extension runs from the last dot of that
// component to its end, unless the dot is the component's first or last character: "a.b.json" gives
// "a.b", while ".json", "name." and "noext" stay as they are.
QString macro_base_name(const QString& path);

// The last component of a path, extension included.
QString path_file_name(const QString& path);

} // namespace korvel
