#!/usr/bin/env bash
# Image reduction beside Ghostscript's /ebook setting on image-heavy files from real producers
# (bench/make_image_pdfs.sh): output size, the worst page's SSIM against the input's rendering at
# 100 dpi (bench/page_ssim.py), and the time, wall and CPU (user + system, GNU time), of
#
#   brevlet-cli compress --images=reduce IN OUT
#   gs -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -o OUT IN
#
#   bench/reduce_compare.sh [BUILD_DIR] [FILES_DIR]
#
# BUILD_DIR is a Release build (default: build-release); FILES_DIR holds the inputs, made there
# when missing. REDUCE may name another command that takes IN and OUT in place of brevlet-cli.
# Needs Ghostscript, poppler-utils, python3-skimage and GNU time (/usr/bin/time), and what
# make_image_pdfs.sh needs.

set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
files=${2:-$root/build-release/image-pdfs}

if [ -z "${REDUCE:-}" ]; then
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVLET_APP=OFF >/dev/null
    fi
    ninja -C "$build" brevlet-cli >/dev/null
    REDUCE="$build/cli/brevlet-cli compress --images=reduce"
fi
[ -f "$files/manual.pdf" ] || "$root/bench/make_image_pdfs.sh" "$files"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command and prints "wall cpu" in seconds.
timed() {
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>&1
    awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
}

echo "| file | input (bytes) | brevlet (bytes) | gs /ebook (bytes) | size vs gs | brevlet SSIM | gs SSIM | brevlet wall / CPU (s) | gs wall / CPU (s) | CPU vs gs |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for name in photos-jpeg photos-png photos-gs gray-scan mono-scan colour-scan manual; do
    input=$files/$name.pdf
    # shellcheck disable=SC2086  # REDUCE is a command line
    read -r ourWall ourCpu < <(timed $REDUCE "$input" "$work/ours.pdf")
    read -r gsWall gsCpu < <(timed gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook \
        -o "$work/gs.pdf" "$input")
    ours=$(stat -c %s "$work/ours.pdf")
    theirs=$(stat -c %s "$work/gs.pdf")
    ourSsim=$(/usr/bin/python3 "$root/bench/page_ssim.py" "$input" "$work/ours.pdf" 100)
    gsSsim=$(/usr/bin/python3 "$root/bench/page_ssim.py" "$input" "$work/gs.pdf" 100)
    echo "| $name | $(stat -c %s "$input") | $ours | $theirs | $(awk "BEGIN { printf \"%.2f\", $ours / $theirs }") |" \
         "$ourSsim | $gsSsim | $ourWall / $ourCpu | $gsWall / $gsCpu | $(awk "BEGIN { printf \"%.2f\", $ourCpu / $gsCpu }") |"
done
