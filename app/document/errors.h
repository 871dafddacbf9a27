// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

// A malformed macro document. The text is shown to the user unchanged.
class MacroValidationError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Text that is not one JSON value; the text starts with "invalid JSON: ". A kind of MacroValidationError, so
// callers that only show the text need not tell the two apart.
class InvalidJsonError : public MacroValidationError {
public:
    using MacroValidationError::MacroValidationError;
};

// A value that cannot be converted to the number a rule needs (a screen size given as "abc").
// Deliberately not a MacroValidationError: callers can tell a bad value from a broken rule.
class ConversionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A file that cannot be opened, read, written or replaced; the text names the file and the system's reason.
class FileSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file whose bytes are not valid UTF-8; the text names the byte offset of the first bad byte.
class TextDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A document tree that cannot be written as JSON text (a string that is not valid UTF-8).
class JsonEncodingError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace korvel
