#!/usr/bin/env bash
# Which files `compress` makes larger: brevlet-cli at the levels fastest, default, maximum and
# smallest with Flate, and with RunLength, over real producers' files. It prints one row a
# setting (files, how many came out more than 1 KB larger than they went in, the file that grew
# most or shrank least, and the totals), then every file that grew so. The inputs are the PDF
# files under /usr/share/doc and files made from a few of them, from PostScript pages, from a
# LaTeX manual and from small pictures by qpdf, Ghostscript, pdftocairo, pdfTeX, LuaTeX,
# dvipdfmx, img2pdf and ImageMagick, some encrypted by qpdf (RC4 at 40 and 128 bits, AES-128,
# AES-256, each with an empty user password and the owner password "owner"). Every output is
# checked with qpdf --check.
#
#   bench/growth.sh [CLI] [WORK_DIR]
#
# CLI is the brevlet-cli to measure (default: build/test/cli/brevlet-cli); WORK_DIR keeps the
# inputs and outputs (default: a new folder under /tmp, removed at the end). COMPRESS_ARGS
# adds options to every compress (COMPRESS_ARGS=--object-streams=no measures the classic
# layout); SETTINGS chooses the settings (default: "fastest default maximum smallest runlength").
# Needs qpdf, ghostscript, poppler-utils, img2pdf, imagemagick, texlive-latex-base and python3.

set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/test/cli/brevlet-cli}")
work=${2:-$(mktemp -d /tmp/brevlet-growth.XXXXXX)}
[ -n "${2:-}" ] || trap 'rm -rf "$work"' EXIT
read -r -a compress_args <<<"${COMPRESS_ARGS:-}"
read -r -a settings <<<"${SETTINGS:-fastest default maximum smallest runlength}"
# A file may come out this much larger before it counts as grown.
allowance=1024

for tool in qpdf gs pdftocairo pdftoppm img2pdf /usr/bin/convert pdflatex lualatex latex dvipdfmx python3; do
    command -v "$tool" >/dev/null || { echo "growth.sh: $tool is missing" >&2; exit 1; }
done

in=$work/in
made=$in/made
# Makes the inputs under $in and lists them in $work/inputs.txt.
make_inputs() {
    mkdir -p "$in/doc" "$made"

    # The installed manuals, named after their folders so that equal names stay apart.
    find /usr/share/doc -name '*.pdf' -type f | sort | while IFS= read -r f; do
        name=${f#/usr/share/doc/}
        cp "$f" "$in/doc/${name//\//_}"
    done

    # Files made by each producer from a few manuals of different producers: texinfo's pdfTeX
    # (libtasn1), LaTeX with pdfTeX (texdoc), dvipdfmx (dvipdfmx-special), and a PostScript page.
    seeds=(/usr/share/doc/libtasn1-doc/libtasn1.pdf /usr/share/doc/texlive-doc/support/texdoc/texdoc.pdf
        /usr/share/doc/texlive-doc/dvipdfmx/dvipdfmx-special.pdf)
    cat >"$work/page.ps" <<'EOF'
%!PS
/Helvetica findfont 11 scalefont setfont
1 1 3 { /p exch def
  0 1 40 { 72 exch 740 exch 16 mul sub moveto (A line of text on a page written by Ghostscript.) show } for
  newpath 72 72 moveto 300 200 lineto 500 90 lineto closepath stroke showpage } for
EOF
    {
        for seed in "${seeds[@]}"; do
            name=$(basename "$seed" .pdf)
            qpdf --object-streams=generate "$seed" "$made/$name-qpdf-objstm.pdf"
            qpdf --object-streams=disable "$seed" "$made/$name-qpdf-plain.pdf"
            qpdf --stream-data=uncompress "$seed" "$made/$name-qpdf-uncompressed.pdf"
            qpdf --qdf "$seed" "$made/$name-qpdf-qdf.pdf"
            qpdf --linearize "$seed" "$made/$name-qpdf-linearized.pdf"
            gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sOutputFile="$made/$name-gs.pdf" "$seed"
            pdftocairo -pdf "$seed" "$made/$name-cairo.pdf"
        done
        gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sOutputFile="$made/page-gs.pdf" "$work/page.ps"
        gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 \
            -sOutputFile="$made/page-gs14.pdf" "$work/page.ps"
        gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -dFirstPage=1 -dLastPage=1 \
            -sOutputFile="$made/libtasn1-page1-gs.pdf" "${seeds[0]}"
        # Many pages of a line each: every page's stream is small, so the objects around the
        # streams weigh more than usual, the more so once qpdf has packed them.
        cat >"$work/pages.ps" <<'EOF'
%!PS
/Helvetica findfont 11 scalefont setfont
1 1 150 { /p exch def 72 720 moveto (Page ) show p 10 string cvs show showpage } for
EOF
        gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sOutputFile="$made/pages-gs.pdf" "$work/pages.ps"
        pdftocairo -pdf "$made/pages-gs.pdf" "$made/pages-cairo.pdf"
        qpdf --object-streams=generate "$made/pages-gs.pdf" "$made/pages-gs-qpdf-objstm.pdf"
        qpdf --object-streams=generate "$made/pages-cairo.pdf" "$made/pages-cairo-qpdf-objstm.pdf"

        # A LaTeX manual of many sections with links, an outline and mathematics, typeset by
        # pdfTeX, LuaTeX and TeX with dvipdfmx, each run twice so that the outline is complete.
        (cd "$work" && cat >manual.tex <<'EOF'
\documentclass{article}
\usepackage{amsmath}
\usepackage{hyperref}
\newcount\n
\begin{document}
\title{A manual of many sections}\author{Brevlet's benchmark}\maketitle
\tableofcontents
\n=0
\loop\advance\n by 1
\section{Section \the\n}\label{s\the\n}
Text of section \the\n, which refers to section~\ref{s1} and to \url{https://example.org/\the\n}.
\begin{itemize}\item \textbf{Bold} \item \emph{emphasis} \item \texttt{typewriter}\end{itemize}
\begin{equation} \int_0^{\the\n} x^2\,dx = \frac{\the\n^3}{3} \end{equation}
\ifnum\n<60\repeat
\end{document}
EOF
            for engine in pdflatex lualatex latex; do
                "$engine" -interaction=batchmode -jobname="manual-$engine" manual.tex
                "$engine" -interaction=batchmode -jobname="manual-$engine" manual.tex
            done
            cp manual-pdflatex.pdf "$made/manual-pdftex.pdf"
            cp manual-lualatex.pdf "$made/manual-luatex.pdf"
            dvipdfmx -q manual-latex.dvi -o "$made/manual-dvipdfmx.pdf")

        # Pictures: a fractal, a gradient and a rendered page, as PNG and JPEG, embedded by img2pdf
        # and written by ImageMagick (whose policy on Debian refuses its "PDF" coder but not
        # "EPDF", which writes the same PDF).
        /usr/bin/convert -size 400x300 plasma:fractal "$work/fractal.png"
        /usr/bin/convert -size 400x300 gradient:navy-orange "$work/gradient.png"
        pdftoppm -r 60 -png -f 1 -l 1 -singlefile "${seeds[0]}" "$work/rendered"
        for picture in fractal gradient rendered; do
            /usr/bin/convert "$work/$picture.png" -quality 85 "$work/$picture.jpg"
            for kind in png jpg; do
                img2pdf "$work/$picture.$kind" -o "$made/$picture-$kind-img2pdf.pdf"
                /usr/bin/convert "$work/$picture.$kind" "epdf:$made/$picture-$kind-imagemagick.pdf"
            done
        done

        # Encrypted copies: one of each method over two pdfTeX files, one qpdf packed and one from
        # Ghostscript.
        for source in "${seeds[0]}" "$made/texdoc-qpdf-objstm.pdf" "$made/page-gs.pdf" \
            "$made/manual-pdftex.pdf"; do
            name=$(basename "$source" .pdf)
            qpdf --allow-weak-crypto --encrypt "" owner 40 -- "$source" "$made/$name-rc4-40.pdf"
            qpdf --allow-weak-crypto --encrypt "" owner 128 --use-aes=n -- "$source" "$made/$name-rc4-128.pdf"
            qpdf --encrypt "" owner 128 --use-aes=y -- "$source" "$made/$name-aes-128.pdf"
            qpdf --encrypt "" owner 256 -- "$source" "$made/$name-aes-256.pdf"
        done
    } >/dev/null 2>&1 || true
    find "$in" -name '*.pdf' -size 0 -delete
    find "$in" -name '*.pdf' | sort >"$work/inputs.txt"
}

# A WORK_DIR measured before keeps its inputs, so that two builds are measured on the same files.
[ -s "$work/inputs.txt" ] || make_inputs
echo "inputs: $(wc -l <"$work/inputs.txt") files, $(du -cb $(cat "$work/inputs.txt") | tail -1 | cut -f1) bytes"
echo "options besides each setting's: ${compress_args[*]:-none}"

for setting in "${settings[@]}"; do
    case $setting in
        runlength) options=(--algorithm=runlength) ;;
        *) options=(--level="$setting") ;;
    esac
    out=$work/out-$setting
    rm -rf "$out"
    "$cli" compress "${options[@]}" "${compress_args[@]}" --quiet --json --files-from="$work/inputs.txt" \
        --output-dir="$out" >"$work/$setting.jsonl" 2>"$work/$setting.err" || true
    # The outputs that qpdf finds fault with.
    : >"$work/$setting.check"
    while IFS= read -r -d '' f; do
        qpdf --check "$f" >/dev/null 2>&1 || echo "$f" >>"$work/$setting.check"
    done < <(find "$out" -name '*.pdf' -print0)
done

python3 - "$work" "$allowance" "${settings[@]}" <<'PY' | tee "$work/report.txt"
import json, os, sys
work, allowance, settings = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
grown_rows = []
print("| setting | files | failed | fail qpdf --check | grew > 1 KB | worst (output - input, bytes) | in (bytes) "
      "| out (bytes) | out / in |")
print("|---|---:|---:|---:|---:|---|---:|---:|---:|")
for setting in settings:
    rows = [json.loads(line) for line in open(os.path.join(work, setting + ".jsonl"))]
    files = [r for r in rows if "summary" not in r]
    done = [r for r in files if r["status"] == "ok"]
    checks = sum(1 for _ in open(os.path.join(work, setting + ".check")))
    grown = sorted((r for r in done if r["bytes_out"] > r["bytes_in"] + allowance),
                   key=lambda r: r["bytes_out"] - r["bytes_in"], reverse=True)
    top = max(done, key=lambda r: r["bytes_out"] - r["bytes_in"], default=None)
    worst = f'{os.path.basename(top["input"])} {top["bytes_out"] - top["bytes_in"]:+}' if top else "-"
    total_in = sum(r["bytes_in"] for r in done)
    total_out = sum(r["bytes_out"] for r in done)
    print(f"| {setting} | {len(files)} | {len(files) - len(done)} | {checks} | {len(grown)} | {worst} | "
          f"{total_in} | {total_out} | {total_out / max(total_in, 1):.3f} |")
    grown_rows += [(setting, r) for r in grown]
if grown_rows:
    print("\nGrown by more than 1 KB:")
    for setting, r in grown_rows:
        print(f'  {setting:9} {os.path.basename(r["input"])}: {r["bytes_in"]} -> {r["bytes_out"]} '
              f'(+{r["bytes_out"] - r["bytes_in"]})')
PY
