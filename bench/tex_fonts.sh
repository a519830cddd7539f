#!/usr/bin/env bash
# Sizes and times of TeX documents written with their Type 1 fonts as CFF, beside the same save
# keeping the fonts and Ghostscript's /prepress rewrite.
#
#   bench/tex_fonts.sh [BUILD_DIR] [FILES...]
#
# Without FILES it takes the first twelve PDF files of texlive's documentation.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$ROOT/build/test}
shift || true
cli=$build/cli/brevlet-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -eq 0 ]; then
    mapfile -t files < <(find /usr/share/doc/texlive-doc -name '*.pdf' | sort | head -12)
else
    files=("$@")
fi

seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -n 1; }

echo "| file | input (bytes) | fonts kept (bytes) | fonts as CFF (bytes) | gs /prepress (bytes) | vs gs | brevlet (s) | gs (s) |"
echo "|---|---|---|---|---|---|---|---|"
for file in "${files[@]}"; do
    name=$(basename "$file" .pdf)
    "$cli" compress --level=smallest --fonts=keep "$file" "$work/kept.pdf" >/dev/null
    ours=$(seconds "$cli" compress --level=smallest "$file" "$work/cff.pdf")
    theirs=$(seconds gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dPDFSETTINGS=/prepress \
        -sOutputFile="$work/gs.pdf" "$file")
    cff=$(stat -c %s "$work/cff.pdf")
    gs=$(stat -c %s "$work/gs.pdf")
    echo "| $name | $(stat -c %s "$file") | $(stat -c %s "$work/kept.pdf") | $cff | $gs |" \
        "$(awk -v a="$cff" -v b="$gs" 'BEGIN { printf "%.2f", a / b }') | $ours | $theirs |"
done
