// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/xvfb_server.h"

namespace korvel::test {

// Gives every test of the program one private server, started before the first test and named by DISPLAY.
class XvfbEnvironment : public ::testing::Environment {
public:
    XvfbEnvironment() = default;
    // A server started with these options (a screen of another size) instead of XvfbServer's default.
    explicit XvfbEnvironment(std::vector<std::string> options) : _options(std::move(options)) {}
    void SetUp() override;
    void TearDown() override;

private:
    std::optional<std::vector<std::string>> _options;
    std::unique_ptr<XvfbServer> _server;
};

} // namespace korvel::test
