// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a macro file, loaded, validated, saved and loaded again.
#include <cstddef>
#include <cstdint>

#include "fuzz/json_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvel::fuzz::check_load_save({reinterpret_cast<const char*>(data), size});
    return 0;
}
