// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes through the UTF-8 check, the JSON reader and the writer.
#include <cstddef>
#include <cstdint>

#include "fuzz/json_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvel::fuzz::check_reader({reinterpret_cast<const char*>(data), size});
    return 0;
}
