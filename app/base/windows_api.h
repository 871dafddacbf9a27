// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// <windows.h> for every Windows source of Korvel, without the macros that clash with standard names (min,
// max) and without the rarely used parts of the API.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
