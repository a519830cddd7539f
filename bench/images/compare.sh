#!/usr/bin/env bash
# Lossless image output side by side: brevlet-cli compress --object-streams --level smallest
# against qpdf --object-streams=generate --recompress-flate --compression-level=9 and
# mutool clean -gggg -z, on the files make_corpus.sh builds. For each file the table gives every
# output's size and wall time and whether every page of Brevlet's output renders (pdftoppm,
# 72 dpi) byte for byte as the input's; the last row sums them and sets Brevlet's sum beside
# the better peer's.
#
#   bench/images/compare.sh [BUILD_DIR] [CORPUS_DIR]
#
# BUILD_DIR is a Release build (default: build-release; configured and built here when it is
# missing); CORPUS_DIR holds or receives the files (default: build-release/image-corpus).
# Needs what make_corpus.sh needs, and mupdf-tools.

set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-release}
corpus=${2:-$build/image-corpus}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVLET_APP=OFF -DBREVLET_TESTS=OFF >/dev/null
fi
ninja -C "$build" brevlet-cli >/dev/null
cli=$build/cli/brevlet-cli
"$root/bench/images/make_corpus.sh" "$corpus" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds of wall time the command took.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

# Whether every page of $2 renders as the same page of $1.
same_pages() {
    rm -rf "$work/a" "$work/b"
    mkdir "$work/a" "$work/b"
    pdftoppm -r 72 "$1" "$work/a/p"
    pdftoppm -r 72 "$2" "$work/b/p"
    if diff -rq "$work/a" "$work/b" >/dev/null; then echo yes; else echo NO; fi
}

mb() { echo "scale=2; $1 / 1000000" | bc; }

echo "| file | input MB | Brevlet MB | s | identical | qpdf MB | s | mutool MB | s |"
echo "|---|---:|---:|---:|---|---:|---:|---:|---:|"
declare -A sum=([in]=0 [b]=0 [q]=0 [m]=0 [bt]=0 [qt]=0 [mt]=0)
for input in "$corpus"/*.pdf; do
    name=$(basename "$input")
    bt=$(seconds "$cli" compress --object-streams --level smallest "$input" "$work/b.pdf")
    qt=$(seconds qpdf --object-streams=generate --recompress-flate --compression-level=9 "$input" "$work/q.pdf")
    mt=$(seconds mutool clean -gggg -z "$input" "$work/m.pdf")
    in=$(stat -c %s "$input") b=$(stat -c %s "$work/b.pdf") q=$(stat -c %s "$work/q.pdf") m=$(stat -c %s "$work/m.pdf")
    echo "| $name | $(mb "$in") | $(mb "$b") | $bt | $(same_pages "$input" "$work/b.pdf") | $(mb "$q") | $qt | $(mb "$m") | $mt |"
    for k in in b q m; do sum[$k]=$((sum[$k] + ${!k})); done
    for k in bt qt mt; do sum[$k]=$(echo "${sum[$k]} + ${!k}" | bc); done
done
better=$((sum[q] < sum[m] ? sum[q] : sum[m]))
echo "| **sum** | $(mb "${sum[in]}") | $(mb "${sum[b]}") | ${sum[bt]} | | $(mb "${sum[q]}") | ${sum[qt]} | $(mb "${sum[m]}") | ${sum[mt]} |"
echo
echo "Brevlet's sum against the better peer's: $(echo "scale=3; ${sum[b]} / $better" | bc);" \
     "its time against qpdf's: $(echo "scale=3; ${sum[bt]} / ${sum[qt]}" | bc)"
