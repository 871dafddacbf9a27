#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails on an #include "app/..." that goes against the layers of docs/architecture.md, printing file:line and
# the forbidden edge. Checks app/ and main.cpp under the given source root (the repository by default).
#   base                  -> nothing else in app (app/version.h, which CMake generates from app/version.h.in,
#                            counts as base)
#   platform (the API)    -> base
#   a backend (app/platform/<name>/) -> its own folder, platform, base
#   document              -> base
#   engine                -> document, platform, base
#   session               -> base
#   ui, cli (main.cpp is the window's) -> engine, document, session, platform, base; never a backend, whose
#                            only way up is native_platform() in app/platform/platform.h
# A folder of app/ that is none of these is an error too: a new folder needs its place here first.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

sources=()
[ -d app ] && sources+=(app)
[ -f main.cpp ] && sources+=(main.cpp)
[ ${#sources[@]} -gt 0 ] || { echo "check-layers: no app/ or main.cpp in $root" >&2; exit 2; }

{ grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/' "${sources[@]}" || true; } |
    awk '
    # The layer of a path under the source root: base, platform, backend:<name>, document, ...
    function layer(path, parts, n) {
        if (path == "main.cpp") return "ui"
        n = split(path, parts, "/")
        if (parts[1] != "app") return "unplaced"
        if (n == 2) return path == "app/version.h" ? "base" : "unplaced"
        if (parts[2] == "platform") return n == 3 ? "platform" : "backend:" parts[3]
        if (parts[2] ~ /^(base|document|engine|session|ui|cli)$/) return parts[2]
        return "unplaced"
    }
    BEGIN {
        allowed["base"] = "base"
        allowed["platform"] = "platform base"
        allowed["document"] = "document base"
        allowed["engine"] = "engine document platform base"
        allowed["session"] = "session base"
        allowed["ui"] = "ui engine document session platform base"
        allowed["cli"] = "cli engine document session platform base"
        status = 0
    }
    {
        # file:line:text
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2)
        line = rest; sub(/:.*/, "", line)
        target = rest; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
        from = layer(file); to = layer(target)
        if (from ~ /^backend:/) ok_list = from " platform base"
        else ok_list = allowed[from]
        ok = 0
        if (from != "unplaced" && to != "unplaced") {
            n = split(ok_list, oks, " ")
            for (i = 1; i <= n; i++) if (oks[i] == to) ok = 1
        }
        if (!ok) {
            printf "%s:%s: forbidden include %s -> %s (\"%s\")\n", file, line, from, to, target
            status = 1
        }
    }
    END { exit status }'
