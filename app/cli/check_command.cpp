// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/check_command.h"

#include "app/cli/exit_codes.h"

namespace korvel::cli {

int exit_code_for(LoadProblem problem) {
    switch (problem) {
    case LoadProblem::none:
        return EXIT_OK;
    case LoadProblem::unreadable_file:
        return EXIT_UNREADABLE;
    case LoadProblem::not_utf8: // JSON text is UTF-8 by definition
    case LoadProblem::invalid_json:
        return EXIT_INVALID_JSON;
    case LoadProblem::invalid_macro:
        return EXIT_INVALID_MACRO;
    case LoadProblem::other:
        break;
    }
    return EXIT_ERROR;
}

int run_check(const std::filesystem::path& file, std::ostream& out) {
    const LoadReport report = load_macro_report(file);
    out << (report.document ? "ok" : report.message) << std::endl;
    return exit_code_for(report.problem);
}

} // namespace korvel::cli
