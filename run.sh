#!/usr/bin/env bash
# Installs what is missing, builds Brevlet, and opens its window, or runs brevlet-cli with the
# arguments given.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
source "$ROOT/scripts/common.sh"

install_missing_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ $# -eq 0 ]; then
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display is available for Brevlet's window; the command line does the same work:"
        exec "$ROOT/build/release/cli/brevlet-cli" --help
    fi
    exec "$ROOT/build/release/app/brevlet"
fi
exec "$ROOT/build/release/cli/brevlet-cli" "$@"
