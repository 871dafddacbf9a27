// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Member names built to defeat a hash index keyed by the standard library's string hash, which takes no
// secret: the hostile input of the reader's tests and benchmark. Shared so both attack the same way.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::test {

// Name number i in base 36, always `length` characters.
inline std::string numbered_name(std::size_t i, std::size_t length) {
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name(length, '0');
    for (std::size_t place = length; place-- > 0; i /= 36) {
        name[place] = DIGITS[i % 36];
    }
    return name;
}

// The first count numbered names.
inline std::vector<std::string> ordinary_names(std::size_t count, std::size_t length) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(numbered_name(i, length));
    }
    return names;
}

// count numbered names whose std::hash falls in the first `window` slots of a table of 2^table_bits slots,
// and so in the first slots of every smaller table down to `window` slots: an index with linear probing
// piles them all into one run, which every further insert and lookup walks.
inline std::vector<std::string> std_hash_colliding_names(std::size_t count, std::size_t length, std::size_t table_bits,
                                                         std::size_t window) {
    std::vector<std::string> names;
    const std::size_t mask = (std::size_t{1} << table_bits) - 1;
    for (std::size_t i = 0; names.size() < count; ++i) {
        std::string name = numbered_name(i, length);
        if ((std::hash<std::string_view>{}(name)&mask) < window) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

} // namespace korvel::test
