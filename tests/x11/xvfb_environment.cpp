// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/x11/xvfb_environment.h"

#include <cstdlib>

namespace korvel::test {

void XvfbEnvironment::SetUp() {
    _server = _options ? std::make_unique<XvfbServer>(*_options) : std::make_unique<XvfbServer>();
    ::setenv("DISPLAY", _server->display().c_str(), 1);
}

void XvfbEnvironment::TearDown() {
    _server.reset();
}

} // namespace korvel::test
