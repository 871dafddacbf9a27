#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the programs with clang-tidy checking every source as it compiles (.clang-tidy's curated checks), in
# build/tidy. Findings print as warnings; the checks listed under WarningsAsErrors fail the build. Opt-in: the
# test command does not run it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/ensure-packages.sh clang-tidy
./scripts/install-deps.sh
cmake --preset tidy
cmake --build --preset tidy -j "$(nproc)"
