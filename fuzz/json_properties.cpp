// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/json_properties.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/base/utf8.h"
#include "app/document/compact_reader.h"
#include "app/document/compact_writer.h"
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

// The kind and text of what the steps threw, or "" when they threw nothing.
template <class Steps>
std::string failure_of(Steps&& steps) {
    try {
        steps();
    } catch (const JsonParseError& error) {
        return std::string("JSON: ") + error.what();
    } catch (const MacroValidationError& error) {
        return std::string("validation: ") + error.what();
    } catch (const ConversionError& error) {
        return std::string("conversion: ") + error.what();
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
    return "";
}

// The compact reader, validator and writer against the tree's: the same error, or the same document and the
// same text for both line terminators.
void check_compact_against_tree(std::string_view text) {
    std::string tree_texts[2];
    const std::string tree_error = failure_of([&] {
        const MacroDocument document = parse_json(text);
        tree_texts[0] = write_json(document, "\n");
        tree_texts[1] = write_json(document, "\r\n");
        validate_macro(document);
    });
    std::string compact_texts[2];
    std::string document_text;
    const std::string compact_error = failure_of([&] {
        const CompactMacro macro = parse_compact_macro(text);
        compact_texts[0] = write_compact_macro(macro, "\n");
        compact_texts[1] = write_compact_macro(macro, "\r\n");
        document_text = write_json(macro.to_document(), "\n");
        validate_compact_macro(macro);
    });
    if (compact_error != tree_error) {
        broken("the compact path fails otherwise than the tree path");
    }
    if (compact_texts[0] != tree_texts[0] || compact_texts[1] != tree_texts[1]) {
        broken("the compact writer's text differs from write_json's");
    }
    if (document_text != tree_texts[0]) {
        broken("the compact macro's document differs from the tree");
    }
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
    check_compact_against_tree(bytes);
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
