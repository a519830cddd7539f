#!/usr/bin/env bash
# brevlet-cli over a folder tree of a few hundred PDF files from several producers, with damaged
# files, an encrypted one without its password and a file that is no PDF among them.
#
#   bench/batch.sh [CLI] [WORK_DIR]
#
# CLI is the brevlet-cli to measure (default: build/dev/cli/brevlet-cli); WORK_DIR is where the
# tree and the outputs go (default: a new folder under /tmp, removed at the end). The tree is
# made from the files under tests/fixtures by Ghostscript, pdftocairo, mutool, qpdf and img2pdf.
# It prints, for each measure, what was found:
#   - compress -r --output-dir: every good file written and passing qpdf --check, every bad one
#     named on standard error, exit status 1, the summary;
#   - --json: one valid JSON object per input file plus the summary, nothing else;
#   - --jobs=2 against a shell loop running one brevlet-cli a file: the two times and their ratio;
#   - --in-place: no file grows, the failing files stay byte-identical, and after SIGINT no
#     temporary file stays and every file is old or new;
#   - '-' in and out: the same bytes as the file form.
# Needs qpdf, mutool, ghostscript, poppler-utils, img2pdf and python3.

set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/dev/cli/brevlet-cli}")
work=${2:-$(mktemp -d /tmp/brevlet-batch-bench.XXXXXX)}
[ -n "${2:-}" ] || trap 'rm -rf "$work"' EXIT
fixtures=$root/tests/fixtures
tree=$work/tree
copies=${COPIES:-4}

mkdir -p "$tree/made"
cd "$work" || exit 1

# Files from each producer, made from each fixture (the encrypted one needs its password, which
# the tree's run does not have: it is among the files that fail).
exec 3>&1 4>&2 >/dev/null 2>&1
for source in "$fixtures"/*.pdf; do
    name=$(basename "$source" .pdf)
    gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sOutputFile="$tree/made/$name-gs.pdf" "$source" 2>/dev/null
    pdftocairo -pdf "$source" "$tree/made/$name-cairo.pdf" 2>/dev/null
    mutool clean -d "$source" "$tree/made/$name-mutool-d.pdf" 2>/dev/null
    mutool clean -z "$source" "$tree/made/$name-mutool-z.pdf" 2>/dev/null
    qpdf --object-streams=generate "$source" "$tree/made/$name-qpdf-objstm.pdf" 2>/dev/null
    qpdf --qdf "$source" "$tree/made/$name-qpdf-qdf.pdf" 2>/dev/null
    qpdf --linearize "$source" "$tree/made/$name-qpdf-lin.pdf" 2>/dev/null
    pdftoppm -r 40 -png -f 1 -l 1 "$source" "$work/page-$name" 2>/dev/null &&
        img2pdf "$work"/page-"$name"*.png -o "$tree/made/$name-img2pdf.pdf" 2>/dev/null
    cp "$source" "$tree/made/$name.pdf"
done
rm -f "$work"/page-*.png
# Larger files: the Ghostscript sample page repeated.
for n in 50 200; do
    qpdf --empty --pages $(for _ in $(seq $n); do echo "$fixtures/gs-sample.pdf"; done) -- "$tree/made/repeat-$n.pdf"
done
# The same files again in folders of their own, some without an extension.
for i in $(seq 2 "$copies"); do
    mkdir -p "$tree/copy-$i"
    for f in "$tree"/made/*.pdf; do cp "$f" "$tree/copy-$i/$(basename "$f")"; done
    mv "$tree/copy-$i/gs-sample.pdf" "$tree/copy-$i/gs-sample"
done
mkdir -p "$tree/bad"
head -c 3000 "$fixtures/gs-sample.pdf" > "$tree/bad/cut-short.pdf"
printf '%%PDF-1.4\n%%%%EOF\n' > "$tree/bad/no-objects.pdf"
qpdf --encrypt user owner 256 -- "$fixtures/qpdf-sample.pdf" "$tree/bad/locked.pdf"
echo "not a PDF" > "$tree/notes.txt"
cp "$fixtures/../../README.md" "$tree/README.pdf"  # no PDF, whatever its name
exec 1>&3 2>&4

pdfs=$(find "$tree" -type f | wc -l)
echo "tree: $pdfs files, $(du -sb "$tree" | cut -f1) bytes"

echo "== compress -r --output-dir"
"$cli" compress -r --output-dir=out tree >out.txt 2>err.txt
echo "exit status: $?"
tail -1 out.txt
good=0; bad=0
while IFS= read -r -d '' f; do
    if qpdf --check "$f" >/dev/null 2>&1; then good=$((good + 1)); else bad=$((bad + 1)); echo "fails qpdf --check: $f"; fi
done < <(find out -type f -print0)
echo "written: $good pass qpdf --check, $bad do not"
echo "named on standard error:"; grep -v warning err.txt | sed 's/^/  /'

echo "== --json"
"$cli" compress -r --json --output-dir=out-json tree >report.jsonl 2>/dev/null
python3 - "$pdfs" <<'PY'
import json, sys
lines = open("report.jsonl", encoding="utf-8").read().splitlines()
records = [json.loads(line) for line in lines]
files = [r for r in records if "summary" not in r]
print(f"{len(lines)} lines, all valid JSON; {len(files)} file records for {sys.argv[1]} files; last: {records[-1]}")
PY

echo "== --jobs=2 against a shell loop"
rm -rf out-loop out-jobs
start=$(date +%s.%N)
find tree -type f | while IFS= read -r f; do
    mkdir -p "out-loop/$(dirname "$f")"
    "$cli" compress --quiet "$f" "out-loop/$f" >/dev/null 2>&1
done
loop=$(echo "$(date +%s.%N) - $start" | bc)
start=$(date +%s.%N)
"$cli" compress -r --jobs=2 --output-dir=out-jobs tree >/dev/null 2>&1
jobs=$(echo "$(date +%s.%N) - $start" | bc)
echo "loop: ${loop}s, --jobs=2: ${jobs}s, ratio $(echo "scale=2; $jobs / $loop" | bc)"
start=$(date +%s.%N)
"$cli" compress -r --jobs=1 --output-dir=out-jobs1 tree >/dev/null 2>&1
echo "--jobs=1: $(echo "$(date +%s.%N) - $start" | bc)s"
diff -r out-jobs out-jobs1 >/dev/null && echo "--jobs=1 and --jobs=2 wrote the same bytes"

echo "== --in-place"
rm -rf inplace && cp -r tree inplace
(cd inplace && find . -type f -exec md5sum {} + | sort -k2) > before.md5
find inplace -type f -printf '%s %p\n' | sort -k2 > before.size
"$cli" compress --in-place -r inplace >/dev/null 2>inplace-err.txt
echo "exit status: $?"
find inplace -type f -printf '%s %p\n' | sort -k2 > after.size
join -1 2 -2 2 before.size after.size | awk '$3 > $2 { grown++ } END { print (grown + 0) " files grew" }'
for f in bad/cut-short.pdf bad/no-objects.pdf bad/locked.pdf notes.txt README.pdf; do
    grep -q " \./$f\$" before.md5 && (cd inplace && md5sum -c --quiet <(grep " \./$f\$" ../before.md5)) &&
        echo "unchanged: $f"
done
rm -rf inplace && cp -r tree inplace
# With job control on, a program started in the background keeps SIGINT's default action.
set -m
"$cli" compress --in-place -r --jobs=2 inplace >/dev/null 2>&1 &
pid=$!
set +m
sleep 1
kill -INT $pid; wait $pid
echo "after SIGINT (status $?): $(find inplace -name '*.tmp' | wc -l) temporary files; files $(find inplace -type f | wc -l) of $pdfs"
changed=0; broken=0
while read -r sum name; do
    now=$(cd inplace && md5sum "$name" | cut -d' ' -f1)
    if [ "$now" != "$sum" ]; then
        changed=$((changed + 1))
        qpdf --check "inplace/$name" >/dev/null 2>&1 || broken=$((broken + 1))
    fi
done < before.md5
echo "replaced before the signal: $changed, of them not passing qpdf --check: $broken"

echo "== '-' in and out"
same=0; differ=0; refused=0
for f in tree/made/*.pdf; do
    "$cli" compress - - <"$f" >piped.pdf 2>/dev/null
    if "$cli" compress --quiet "$f" file.pdf >/dev/null 2>&1; then
        "$cli" compress - - <"$f" >piped.pdf 2>/dev/null
        if cmp -s file.pdf piped.pdf; then same=$((same + 1)); else differ=$((differ + 1)); fi
    else
        "$cli" compress - - <"$f" >/dev/null 2>&1 || refused=$((refused + 1))
    fi
done
echo "same bytes: $same files, different: $differ, refused both ways: $refused"
