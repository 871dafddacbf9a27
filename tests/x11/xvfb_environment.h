// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "tests/x11/xvfb_server.h"

namespace korvel::test {

// Gives every test of the program one private server, started before the first test and named by DISPLAY.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<XvfbServer> _server;
};

} // namespace korvel::test
