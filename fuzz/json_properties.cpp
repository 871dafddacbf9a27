// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/json_properties.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/base/utf8.h"
#include "app/document/json_reader.h"
#include "app/document/json_writer.h"
#include "app/document/macro_schema.h"

namespace korvel::fuzz {

namespace {

[[noreturn]] void broken(const char* property) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// The file functions without the file: the same steps in the same order.
std::string load_and_save(std::string_view text) {
    const MacroDocument document = parse_json(text);
    validate_macro(document);
    return write_json(document, "\n");
}

} // namespace

void check_reader(std::string_view bytes) {
    if (find_invalid_utf8(bytes) != std::string_view::npos) {
        return;
    }
    std::string written;
    try {
        written = write_json(parse_json(bytes), "\n");
    } catch (const JsonParseError&) {
        return;
    } catch (const std::exception&) {
        broken("the reader accepted a value that the writer cannot write");
    }
    try {
        if (write_json(parse_json(written), "\n") != written) {
            broken("written text does not read back to the same text");
        }
    } catch (const std::exception&) {
        broken("written text does not read back");
    }
}

void check_load_save(std::string_view bytes) {
    if (find_invalid_utf8(bytes) != std::string_view::npos) {
        return;
    }
    std::string saved;
    try {
        saved = load_and_save(bytes);
    } catch (const std::exception&) {
        return;
    }
    try {
        if (load_and_save(saved) != saved) {
            broken("a saved macro saved again gives other bytes");
        }
    } catch (const std::exception&) {
        broken("a saved macro does not load again");
    }
}

} // namespace korvel::fuzz
