#!/usr/bin/env bash
# Sizes, times and fidelity of TeX documents written with `compress --object-streams --level
# smallest` (fonts converted, cut down and joined), beside the same save keeping the fonts and
# Ghostscript's /prepress rewrite.
#
#   bench/tex_fonts.sh [BUILD_DIR] [FILES...]
#
# Without FILES it takes every PDF under /usr/share/doc that a TeX engine or driver produced
# (pdfTeX, LuaTeX, XeTeX, dvipdfm(x)). "text" says whether pdftotext gives the input's text;
# "SSIM" is the worst page's against the input at 100 dpi (bench/page_ssim.py). The last line
# gives the geometric mean of the size ratios and the summed times.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$ROOT/build/test}
shift || true
cli=$build/cli/brevlet-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -eq 0 ]; then
    files=()
    while IFS= read -r file; do
        if pdfinfo "$file" 2>/dev/null | grep -Eq '^Producer: .*(pdfTeX|LuaTeX|XeTeX|xdvipdfmx|dvipdfm)'; then
            files+=("$file")
        fi
    done < <(find /usr/share/doc -name '*.pdf' | sort)
else
    files=("$@")
fi

seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -n 1; }

echo "| file | input (bytes) | fonts kept (bytes) | brevlet (bytes) | gs /prepress (bytes) | vs gs | text | SSIM | brevlet (s) | gs (s) |"
echo "|---|---|---|---|---|---|---|---|---|---|"
logsum=0 ours_total=0 theirs_total=0
for file in "${files[@]}"; do
    name=$(basename "$file" .pdf)
    "$cli" compress --object-streams --level=smallest --fonts=keep "$file" "$work/kept.pdf" >/dev/null
    ours=$(seconds "$cli" compress --object-streams --level=smallest "$file" "$work/ours.pdf")
    theirs=$(seconds gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dPDFSETTINGS=/prepress \
        -sOutputFile="$work/gs.pdf" "$file")
    size=$(stat -c %s "$work/ours.pdf")
    gs=$(stat -c %s "$work/gs.pdf")
    if cmp -s <(pdftotext "$file" - 2>/dev/null) <(pdftotext "$work/ours.pdf" - 2>/dev/null); then text=same; else text=differs; fi
    ssim=$(/usr/bin/python3 "$ROOT/bench/page_ssim.py" "$file" "$work/ours.pdf" 100 2>/dev/null || echo "?")
    ratio=$(awk -v a="$size" -v b="$gs" 'BEGIN { printf "%.2f", a / b }')
    logsum=$(awk -v s="$logsum" -v a="$size" -v b="$gs" 'BEGIN { print s + log(a / b) }')
    ours_total=$(awk -v s="$ours_total" -v t="$ours" 'BEGIN { print s + t }')
    theirs_total=$(awk -v s="$theirs_total" -v t="$theirs" 'BEGIN { print s + t }')
    echo "| $name | $(stat -L -c %s "$file") | $(stat -c %s "$work/kept.pdf") | $size | $gs | $ratio | $text | $ssim | $ours | $theirs |"
done
awk -v s="$logsum" -v n="${#files[@]}" -v o="$ours_total" -v t="$theirs_total" \
    'BEGIN { printf "| %d files | | | | | %.2f (geometric mean) | | | %.1f | %.1f |\n", n, exp(s / n), o, t }'
