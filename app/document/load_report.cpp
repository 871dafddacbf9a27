// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/load_report.h"

#include <exception>
#include <string_view>
#include <utility>

#include "app/document/compact_reader.h"
#include "app/document/errors.h"

namespace korvel {

namespace {

LoadReport failure(LoadProblem problem, const std::exception& error) {
    return {std::nullopt, problem, error.what()};
}

template <class Load>
LoadReport report_of(Load&& load) {
    try {
        return {load(), LoadProblem::none, {}};
    } catch (const InvalidJsonError& error) { // before its base, MacroValidationError
        return failure(LoadProblem::invalid_json, error);
    } catch (const MacroValidationError& error) {
        return failure(LoadProblem::invalid_macro, error);
    } catch (const ConversionError& error) {
        return failure(LoadProblem::invalid_macro, error);
    } catch (const FileSystemError& error) {
        return failure(LoadProblem::unreadable_file, error);
    } catch (const TextDecodingError& error) {
        return failure(LoadProblem::not_utf8, error);
    } catch (const std::exception& error) {
        return failure(LoadProblem::other, error);
    }
}

} // namespace

LoadReport load_macro_report(const std::filesystem::path& path) {
    return report_of([&] { return load_compact_macro(path); });
}

LoadReport load_macro_report(std::string bytes, std::string_view source) {
    return report_of([&] { return load_compact_macro_bytes(std::move(bytes), source); });
}

} // namespace korvel
