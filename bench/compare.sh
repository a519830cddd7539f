#!/usr/bin/env bash
# Side-by-side speed and memory of brevlet-cli against qpdf and mutool, in two tables.
#
# The first table covers five files: a generated
# document of about 2,000 pages (text, images, links, an outline), a 400-page report written
# by Ghostscript, the generated document encrypted by qpdf with 128-bit RC4 and with AES-256
# (revision 6), and the generated document rewritten by qpdf with object streams and a
# cross-reference stream. Each command
# runs several times in turn; the table gives the median wall time, its ratio to qpdf's, the
# largest peak resident memory (GNU time's %M), and for brevlet-cli on the encrypted file the
# ratio of its time to the same command on the unencrypted one.
#
# The second table sets brevlet-cli beside the peers' strongest and plainest commands on the
# generated document, the libtasn1 manual (from Debian's libtasn1-doc) repeated into a file of
# about 1,000 pages, the generated document with object streams, a file of large photograph-like
# Flate images (about 90 MB, made by bench_make_image_pdf), a deck of 500 slides of one mid-sized
# Flate image and four content streams each (about 75 MB, made by bench_make_slides_pdf), a page
# holding 1 GiB of
# compressed zeros, and the real-producer files under tests/fixtures summed: the output size of
# packed output at the smallest level, the time to compress at maximum and to decompress, and
# the peak memory of every command.
#
#   bench/compare.sh [BUILD_DIR] [RUNS] [TABLES]
#
# BUILD_DIR is a Release build configured with -DBREVLET_BENCH=ON (default: build-release);
# the script builds brevlet-cli and the generators bench_make_sample_pdf, bench_make_image_pdf and
# bench_make_slides_pdf there. RUNS defaults to 5. TABLES
# is both (the default), first or second. SECOND_TABLE_FILES, when set, names the files of the
# second table to measure (generated libtasn1-1000 generated-objstm images slides zeros-1g
# fixtures by default).
# Needs qpdf, mutool (mupdf-tools), ghostscript, python3, libtasn1-doc and GNU time (/usr/bin/time).

set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
runs=${2:-5}
tables=${3:-both}
pages=2000
images=12
slides=500

manual=/usr/share/doc/libtasn1-doc/libtasn1.pdf
for tool in qpdf mutool gs python3 /usr/bin/time "$manual"; do
    [ -e "$tool" ] || command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVLET_BENCH=ON -DBREVLET_APP=OFF >/dev/null
fi
ninja -C "$build" brevlet-cli bench_make_sample_pdf bench_make_image_pdf bench_make_slides_pdf >/dev/null
cli=$build/cli/brevlet-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs.
"$build/bench/bench_make_sample_pdf" "$pages" "$work/generated.pdf"
cat >"$work/report.ps" <<'EOF'
%!PS
% A report of many pages: running text in three fonts, a chart on every page, a photograph-like
% image on every second page and one outline entry per page.
/pagecount 400 def
/concatstrings { exch dup length 2 index length add string dup dup 4 2 roll copy length 4 -1 roll putinterval } bind def
/Helvetica findfont 11 scalefont /body exch def
/Helvetica-Bold findfont 18 scalefont /head exch def
/Times-Italic findfont 9 scalefont /note exch def
/str 20 string def
/img 480 string def
/drawimage {
  gsave 330 560 translate 200 150 scale
  160 120 8 [160 0 0 -120 0 120]
  { 0 1 479 { dup 3 mod 0 eq { img exch dup 7 mul pagenum add 255 mod cvi put } { img exch dup 2 mul rand 64 mod add 255 mod cvi put } ifelse } for img }
  false 3 colorimage
  grestore
} def
1 1 pagecount {
  /pagenum exch def
  [ /Title (Chapter ) pagenum str cvs concatstrings /Page pagenum /View [/XYZ null null null] /OUT pdfmark
  head setfont 72 740 moveto (Chapter ) show pagenum str cvs show
  body setfont
  0 1 38 {
    /line exch def
    72 710 line 15 mul sub moveto
    (Line ) show line str cvs show ( of page ) show pagenum str cvs show
    (: the quick brown fox jumps over the lazy dog, again and again.) show
  } for
  note setfont 72 40 moveto (Footnote on page ) show pagenum str cvs show
  0.2 0.4 0.8 setrgbcolor 2 setlinewidth
  newpath 330 420 moveto 0 1 20 { dup 10 mul 330 add exch pagenum add 37 mul 100 mod 420 add lineto } for stroke
  0 setgray
  pagenum 2 mod 0 eq { drawimage } if
  showpage
} for
EOF
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 \
   -sOutputFile="$work/report.pdf" "$work/report.ps"
password=user
qpdf --allow-weak-crypto --encrypt "$password" owner 128 --use-aes=n -- \
    "$work/generated.pdf" "$work/generated-rc4.pdf"
qpdf --object-streams=generate "$work/generated.pdf" "$work/generated-objstm.pdf"
qpdf --encrypt "$password" owner 256 -- "$work/generated.pdf" "$work/generated-aes256.pdf"
manual_pages=$(qpdf --show-npages "$manual")
copies=()
for ((i = 0; i < (1000 + manual_pages - 1) / manual_pages; i++)); do copies+=("$manual"); done
qpdf --empty --pages "${copies[@]}" -- "$work/libtasn1-1000.pdf"
python3 "$root/bench/make_zeros_pdf.py" "$work/zeros-1g.pdf"
[ "$tables" = first ] || "$build/bench/bench_make_image_pdf" "$images" "$work/images.pdf"
[ "$tables" = first ] || "$build/bench/bench_make_slides_pdf" "$slides" "$work/slides.pdf"

# measure NAME COMMAND...: runs the command $runs times; prints "median_seconds peak_kilobytes".
measure() {
    local times=() peak=0 start end kb
    for ((i = 0; i < runs; i++)); do
        start=$EPOCHREALTIME
        /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
        end=$EPOCHREALTIME
        times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')")
        kb=$(tail -n 1 "$work/mem")
        ((kb > peak)) && peak=$kb
    done
    printf '%s\n' "${times[@]}" | sort -g | awk -v peak="$peak" '
        { t[NR] = $1 }
        END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.3f %d\n", m, peak }'
}

declare -A plain_time
[ "$tables" = second ] || printf '| file | size (MB) | command | tool | median (s) | vs qpdf | vs unencrypted | peak (MB) | memory limit (MB) |\n|---|---|---|---|---|---|---|---|---|\n'
[ "$tables" = second ] || for input in "$work/generated.pdf" "$work/report.pdf" "$work/generated-rc4.pdf" "$work/generated-aes256.pdf" \
    "$work/generated-objstm.pdf"; do
    name=$(basename "$input" .pdf)
    bytes=$(stat -c %s "$input")
    size_mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
    limit_mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", 2.5 * b / 1048576 + 50 }')
    encrypted=$([[ "$name" == generated-rc4 || "$name" == generated-aes256 ]] && echo yes || echo no)
    # qpdf and mutool write the encrypted file decrypted; brevlet-cli encrypts it again.
    brevlet_password=() qpdf_password=() mutool_password=()
    if [ "$encrypted" = yes ]; then
        brevlet_password=(--password="$password")
        qpdf_password=(--password="$password" --decrypt)
        mutool_password=(-p "$password")
    fi
    for command in decompress compress; do
        out=$work/out.pdf
        if [ "$command" = decompress ]; then
            brevlet=("$cli" decompress "${brevlet_password[@]}" "$input" "$out")
            qpdf_cmd=(qpdf "${qpdf_password[@]}" --object-streams=disable --stream-data=uncompress "$input" "$out")
            mutool_cmd=(mutool clean -d "${mutool_password[@]}" "$input" "$out")
        else
            brevlet=("$cli" compress "${brevlet_password[@]}" "$input" "$out")
            qpdf_cmd=(qpdf "${qpdf_password[@]}" --object-streams=disable --recompress-flate --compression-level=9
                      "$input" "$out")
            mutool_cmd=(mutool clean -d -z -f -i "${mutool_password[@]}" "$input" "$out")
        fi
        read -r qpdf_time qpdf_peak < <(measure "${qpdf_cmd[@]}")
        for tool in brevlet qpdf mutool; do
            case $tool in
                brevlet) read -r t peak < <(measure "${brevlet[@]}") ;;
                qpdf) t=$qpdf_time peak=$qpdf_peak ;;
                mutool) read -r t peak < <(measure "${mutool_cmd[@]}") ;;
            esac
            ratio=$(awk -v a="$t" -v b="$qpdf_time" 'BEGIN { printf "%.2f", a / b }')
            limit=$([ "$tool" = brevlet ] && echo "$limit_mb" || echo "")
            versus_plain=""
            if [ "$tool" = brevlet ]; then
                if [ "$encrypted" = yes ]; then
                    versus_plain=$(awk -v a="$t" -v b="${plain_time[$command]}" 'BEGIN { printf "%.2f", a / b }')
                elif [ "$name" = generated ]; then
                    plain_time[$command]=$t
                fi
            fi
            printf '| %s | %s | %s | %s | %s | %s | %s | %.1f | %s |\n' "$name" "$size_mb" "$command" "$tool" \
                "$t" "$ratio" "$versus_plain" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$limit"
        done
    done
done

# The second table: brevlet-cli's figure, the peers', and brevlet-cli's ratio to each; "failed"
# marks a command that ended in an error. The fixtures' row sums output sizes and median times
# over the files and gives the largest peak.
fixtures=("$root"/tests/fixtures/*.pdf)
fixture_password=user  # the open password of the encrypted fixture

# bar_command TOOL MEASURE INPUT OUTPUT: sets bar to the command of TOOL for MEASURE.
bar_command() {
    local tool=$1 what=$2 input=$3 output=$4 brevlet_pw=() qpdf_pw=() mutool_pw=()
    if qpdf --requires-password "$input" >/dev/null 2>&1; then
        brevlet_pw=(--password "$fixture_password") qpdf_pw=(--password="$fixture_password")
        mutool_pw=(-p "$fixture_password")
    fi
    case $tool/$what in
        brevlet/size) bar=("$cli" compress --object-streams --level smallest "${brevlet_pw[@]}" "$input" "$output") ;;
        mutool/size) bar=(mutool clean -gggg -z -f -i "${mutool_pw[@]}" "$input" "$output") ;;
        qpdf/size) bar=(qpdf "${qpdf_pw[@]}" --object-streams=generate --recompress-flate --compression-level=9
                        "$input" "$output") ;;
        brevlet/compress) bar=("$cli" compress --level maximum "${brevlet_pw[@]}" "$input" "$output") ;;
        mutool/compress) bar=(mutool clean -d -z -f -i "${mutool_pw[@]}" "$input" "$output") ;;
        qpdf/compress) bar=(qpdf "${qpdf_pw[@]}" --recompress-flate --compression-level=9 "$input" "$output") ;;
        brevlet/decompress) bar=("$cli" decompress "${brevlet_pw[@]}" "$input" "$output") ;;
        mutool/decompress) bar=(mutool clean -d "${mutool_pw[@]}" "$input" "$output") ;;
        qpdf/decompress) bar=(qpdf "${qpdf_pw[@]}" --stream-data=uncompress "$input" "$output") ;;
    esac
}

# bar_figures TOOL MEASURE INPUTS...: "seconds peak_kilobytes output_bytes" over the inputs, or
# "failed".
bar_figures() {
    local tool=$1 what=$2 total_time=0 total_bytes=0 largest=0 figures t peak
    shift 2
    for input in "$@"; do
        bar_command "$tool" "$what" "$input" "$work/bar.pdf"
        figures=$(measure "${bar[@]}" 2>/dev/null) || { rm -f "$work/bar.pdf"; echo failed; return; }
        read -r t peak <<<"$figures"
        total_time=$(awk -v a="$total_time" -v b="$t" 'BEGIN { print a + b }')
        total_bytes=$((total_bytes + $(stat -c %s "$work/bar.pdf")))
        ((peak > largest)) && largest=$peak
        rm -f "$work/bar.pdf"
    done
    echo "$total_time $largest $total_bytes"
}

# pick FIGURES FIELD: 1 seconds, 2 peak in MB, 3 output bytes.
pick() {
    [ "$1" = failed ] && { echo failed; return; }
    echo "$1" | awk -v f="$2" '{ if (f == 1) printf "%.3f", $1; else if (f == 2) printf "%.1f", $2 / 1024; else print $3 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0 && a + 0 > 0) printf "%.2f", a / b; else print "-" }'; }

[ "$tables" = first ] && exit 0
printf '\n| file | input (MB) | figure | brevlet | mutool | qpdf | vs mutool | vs qpdf |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for name in ${SECOND_TABLE_FILES:-generated libtasn1-1000 generated-objstm images slides zeros-1g fixtures}; do
    if [ "$name" = fixtures ]; then inputs=("${fixtures[@]}"); else inputs=("$work/$name.pdf"); fi
    input_bytes=0
    for input in "${inputs[@]}"; do input_bytes=$((input_bytes + $(stat -c %s "$input"))); done
    input_mb=$(awk -v b="$input_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
    for what in size compress decompress; do
        b_fig=$(bar_figures brevlet "$what" "${inputs[@]}")
        m_fig=$(bar_figures mutool "$what" "${inputs[@]}")
        q_fig=$(bar_figures qpdf "$what" "${inputs[@]}")
        if [ "$what" = size ]; then rows=("3 packed smallest, output (bytes)" "2 packed smallest, peak (MB)")
        else rows=("1 $what, median (s)" "2 $what, peak (MB)"); fi
        for row in "${rows[@]}"; do
            field=${row%% *} label=${row#* }
            b=$(pick "$b_fig" "$field") m=$(pick "$m_fig" "$field") q=$(pick "$q_fig" "$field")
            printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$name" "$input_mb" "$label" "$b" "$m" "$q" \
                "$(ratio "$b" "$m")" "$(ratio "$b" "$q")"
        done
    done
done
