// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

// The most characters of one value that a message repeats.
inline constexpr std::size_t MESSAGE_VALUE_LIMIT = 200;

// A value taken from a file, as a message shows it. Ordinary text comes back unchanged. Characters that
// cannot be seen or that would garble the message become \u escapes ("\u0000"): control characters (a NUL
// would end the message, since an exception's text is a C string, and "middle<NUL>" would read "middle"),
// zero-width and direction-changing characters, line and paragraph separators. Bytes that are not UTF-8
// become U+FFFD. Past limit characters (an escape counting as its six) the rest is left out and "…" ends
// the text, so a megabyte value gives a message of normal size, at once.
std::string message_value(std::string_view text, std::size_t limit = MESSAGE_VALUE_LIMIT);

// Digits grouped by three with commas, the same in every locale: "2000" is "2,000".
std::string grouped_digits(std::string_view digits);

} // namespace korvel
