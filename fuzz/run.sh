#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them (or "all", one after the other)
# on its seed corpus for SECONDS seconds each. Findings land in build/fuzz/findings.
#
#   fuzz/run.sh TARGET|all|build SECONDS
#
# TARGET is load, load_save, decoders, security or fonts; "build" only builds them.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/common.sh"

if [ $# -ne 2 ]; then
    echo "usage: fuzz/run.sh load|load_save|decoders|security|fonts|all|build SECONDS" >&2
    exit 2
fi
targets=("$1")
[ "$1" = all ] && targets=(load load_save decoders security fonts)
seconds=$2

install_missing_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
build=$ROOT/build/fuzz
configure_and_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DBREVLET_FUZZ=ON -DBREVLET_APP=OFF -DBREVLET_TESTS=OFF >/dev/null
[ "$1" = build ] && exit 0

for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus" "$build/findings"
    # The seeds: the small fixtures for the document targets, the hand-made ones for the rest.
    case $target in
        load|load_save) cp -n "$ROOT"/tests/fixtures/*.pdf "$ROOT"/tests/fixtures/regressions/*.pdf "$corpus"/ 2>/dev/null || true ;;
        *) cp -n "$ROOT"/fuzz/corpus/"$target"/* "$corpus"/ && rm -f "$corpus"/README.md ;;
    esac
    echo "fuzzing $target for ${seconds}s"
    "$build/fuzz/fuzz_$target" "$corpus" -dict="$ROOT/fuzz/pdf.dict" -max_total_time="$seconds" \
        -rss_limit_mb=2048 -timeout=20 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" 2>&1 | tail -n 12
done
