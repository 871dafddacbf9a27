// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <typeinfo>

namespace korvel {

// A type's name as its source spells it ("std::runtime_error") where the compiler can tell, otherwise the
// compiler's own name for it.
std::string readable_type_name(const std::type_info& type);

} // namespace korvel
