// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text from the Windows API as UTF-8, for the file layer and the Windows input backend.

#include <string>
#include <string_view>

namespace korvel::windows_text {

std::string utf8_of(std::wstring_view text);

// The system's text for an error code, in the user's language, without the trailing line break; "system
// error N" when the system has none.
std::string system_message(unsigned long error);

} // namespace korvel::windows_text
