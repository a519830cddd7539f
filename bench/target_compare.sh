#!/usr/bin/env bash
# Sizes to fit in, on the image-heavy files of bench/make_image_pdfs.sh: for a quarter and a tenth
# of each input,
#
#   brevlet-cli compress --target-size=N IN OUT
#
# beside one `brevlet-cli compress --images=reduce` run of the same file: the output against N,
# the wall times, the exit status and the settings the run chose.
#
#   bench/target_compare.sh [BUILD_DIR] [FILES_DIR]
#
# BUILD_DIR is a Release build (default: build-release); FILES_DIR holds the inputs, made there
# when missing. Needs GNU time (/usr/bin/time) and what make_image_pdfs.sh needs.

set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
files=${2:-$root/build-release/image-pdfs}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVLET_APP=OFF >/dev/null
fi
ninja -C "$build" brevlet-cli >/dev/null
cli=$build/cli/brevlet-cli
[ -f "$files/manual.pdf" ] || "$root/bench/make_image_pdfs.sh" "$files"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command, keeping its standard output in $work/said, and prints "wall status".
timed() {
    local status=0
    /usr/bin/time -f "%e" -o "$work/time" "$@" >"$work/said" 2>&1 || status=$?
    echo "$(cat "$work/time" | tail -1) $status"
}

echo "| file | target | N (bytes) | output (bytes) | output / N | reduce (s) | target (s) | time vs reduce | exit | chosen |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for name in photos-jpeg photos-png photos-gs gray-scan mono-scan colour-scan manual; do
    input=$files/$name.pdf
    size=$(stat -c %s "$input")
    read -r reduceWall _ < <(timed "$cli" compress --images=reduce "$input" "$work/reduced.pdf")
    for share in 4 10; do
        target=$((size / share))
        read -r wall status < <(timed "$cli" compress --target-size="$target" "$input" "$work/fitted.pdf")
        output=$(stat -c %s "$work/fitted.pdf" 2>/dev/null || echo 0)
        chosen=$({ grep -o 'target [^:]*: .*\|cannot fit[^:;]*' "$work/said" || true; } | head -1 |
            sed 's/^target [^:]*: //')
        echo "| $name | 1/$share | $target | $output | $(awk "BEGIN { printf \"%.3f\", $output / $target }") |" \
             "$reduceWall | $wall | $(awk "BEGIN { printf \"%.2f\", $wall / $reduceWall }") | $status | $chosen |"
    done
done
