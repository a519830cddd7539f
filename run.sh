#!/usr/bin/env bash
# Installs what is missing, builds Brevlet and runs brevlet-cli with the arguments given.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
source "$ROOT/scripts/common.sh"

install_missing_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
exec "$ROOT/build/release/cli/brevlet-cli" "$@"
