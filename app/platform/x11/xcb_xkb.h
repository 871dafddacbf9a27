#pragma once

// xcb's XKB header, made includable from C++: it names a field after a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
