// SPDX-License-Identifier: GPL-3.0-or-later
// Every input the fuzzers ever found a fault with, and the committed macro files, through the same
// properties the fuzzers check. A broken property aborts this test.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/json_properties.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

TEST(FuzzRegressions, EveryKeptInputHoldsTheReaderAndLoadSaveProperties) {
    std::size_t checked = 0;
    for (const char* folder : {"fuzz-regressions", ""}) {
        for (const auto& entry : std::filesystem::directory_iterator(test::data_file(folder))) {
            if (!entry.is_regular_file()) {
                continue;
            }
            SCOPED_TRACE(entry.path().string());
            const std::string bytes = test::read_bytes(entry.path());
            fuzz::check_reader(bytes);
            fuzz::check_load_save(bytes);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u); // the folders were found
}

} // namespace
} // namespace korvel
