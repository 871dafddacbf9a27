// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/type_name.h"

#include <cstdlib>

// The one compiler-specific header of the portable layers: GCC's and Clang's runtime can demangle; MSVC's
// type names are readable already.
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define KORVEL_HAS_DEMANGLER 1
#endif

namespace korvel {

std::string readable_type_name(const std::type_info& type) {
    const char* name = type.name();
#ifdef KORVEL_HAS_DEMANGLER
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string readable = status == 0 && demangled != nullptr ? demangled : name;
    std::free(demangled);
    return readable;
#else
    return name;
#endif
}

} // namespace korvel
