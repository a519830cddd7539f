#!/usr/bin/env bash
# A merged proceedings volume for the font benchmarks: COUNT short papers typeset by pdfTeX
# (article class, Computer Modern text, italics, bold headings, inline and display mathematics,
# typewriter code, each paper with its own words and so its own font subsets), then merged into
# one file by qpdf, as conference volumes are put together.
#
#   bench/make_tex_proceedings.sh DIR [COUNT]
#
# Writes DIR/paper-N.pdf for each paper and DIR/proceedings.pdf. COUNT defaults to 80.
# Needs pdflatex (texlive) and qpdf.

set -euo pipefail

out=$1
count=${2:-80}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Words made of syllables, drawn from a seed, so every paper uses its own letters.
words() {
    awk -v seed="$1" -v n="$2" 'BEGIN {
        srand(seed)
        split("ka ter lin os ve qua ri zor mu fen ba xi dro pel gu hy ja wen co sta il ex um ob", s, " ")
        for (i = 1; i <= n; i++) {
            w = ""
            for (j = 0; j < 1 + int(rand() * 3); j++) w = w s[1 + int(rand() * 24)]
            if (rand() < 0.08) w = toupper(substr(w, 1, 1)) substr(w, 2)
            if (rand() < 0.03) w = w "\\'\''e"
            if (rand() < 0.05) w = w int(rand() * 1000)
            printf "%s%s", w, (rand() < 0.1 ? ". " : (rand() < 0.05 ? ", " : " "))
        }
    }'
}

papers=()
for i in $(seq 1 "$count"); do
    size=$(( 10 + (i % 3) ))
    {
        echo "\\documentclass[${size}pt]{article}"
        echo "\\usepackage{amsmath}"
        echo "\\title{$(words "$i" 6)}\\author{$(words $((i + 1000)) 3)}\\date{}"
        echo "\\begin{document}\\maketitle"
        echo "\\begin{abstract}$(words $((i + 2000)) 80)\\end{abstract}"
        for section in 1 2 3 4; do
            seed=$(( i * 10 + section ))
            echo "\\section{$(words "$seed" 3)}"
            echo "$(words $((seed + 3000)) 220) \\emph{$(words $((seed + 4000)) 12)}"
            echo "with \$x_{$section}^2 + \\alpha_{$i} \\leq \\sum_{k=1}^{n} \\beta_k\$ and \\textbf{$(words $((seed + 5000)) 5)}."
            echo "\\begin{equation} \\int_0^\\infty e^{-${section}t}\\,dt = \\frac{1}{$section} \\quad \\prod_{j} (1+\\gamma_j) \\end{equation}"
            echo "\\texttt{$(words $((seed + 6000)) 8)} $(words $((seed + 7000)) 160)"
        done
        echo "\\end{document}"
    } > "$work/paper-$i.tex"
    (cd "$work" && pdflatex -interaction=batchmode -halt-on-error "paper-$i.tex" >/dev/null)
    cp "$work/paper-$i.pdf" "$out/"
    papers+=("$out/paper-$i.pdf")
done
qpdf --empty --pages "${papers[@]}" -- "$out/proceedings.pdf"
