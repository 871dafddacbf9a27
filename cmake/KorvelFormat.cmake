# SPDX-License-Identifier: GPL-3.0-or-later
# `format` rewrites the C++ sources with .clang-format; `format-check` fails when one differs.
add_custom_target(format COMMAND ${PROJECT_SOURCE_DIR}/scripts/format.sh
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} USES_TERMINAL VERBATIM)
add_custom_target(format-check COMMAND ${PROJECT_SOURCE_DIR}/scripts/format.sh --check
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} USES_TERMINAL VERBATIM)
