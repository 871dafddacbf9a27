// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace korvel::platform {

// The platform's global input services failed: no display, a missing extension, a server that went away,
// a key name the synthesizer does not know. The text says what and why, for the user.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The synthesizer refused a request because the pointer rests in the top-left corner of the screen.
class FailsafeError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

} // namespace korvel::platform
