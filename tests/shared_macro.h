// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include "app/document/compact_macro.h"

namespace korvel::test {

// A document as the window holds a macro.
inline std::shared_ptr<CompactMacro> shared_macro(const MacroDocument& document) {
    return std::make_shared<CompactMacro>(CompactMacro::from_document(document));
}

// The window's macro as a document; nothing when it holds none.
inline std::optional<MacroDocument> document_of(const std::shared_ptr<CompactMacro>& macro) {
    if (!macro) {
        return std::nullopt;
    }
    return macro->to_document();
}

} // namespace korvel::test
