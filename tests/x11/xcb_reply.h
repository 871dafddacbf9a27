// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <memory>

namespace korvel::test {

// xcb replies, errors and events are malloc'ed: owned, they are freed.
template <class T>
struct Freed {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Freed<T>>;

} // namespace korvel::test
