// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace korvel::fuzz {

// Properties that must hold for any input bytes; each aborts the process when one is broken, so that a
// fuzzer reports it and a regression test fails on it. Rejected input (not UTF-8, invalid JSON, a
// validation message, a conversion error) is fine.

// Whatever the reader accepts, the writer writes, and reading that back writes the same text again.
void check_reader(std::string_view bytes);

// A macro that loads and validates saves to text that loads, validates and saves to the same bytes. Also, for
// any text, the compact reader, validator and writer give the outcome of the tree's.
void check_load_save(std::string_view bytes);

} // namespace korvel::fuzz
