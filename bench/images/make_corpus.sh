#!/usr/bin/env bash
# Builds the image-heavy PDFs the image benchmark runs on, into DIR (kept between runs):
#   photos-jpeg.pdf    photo-like images as baseline JPEG (cjpeg), embedded by img2pdf
#   photos-png.pdf     the same images as PNG, embedded by img2pdf
#   photos-gs.pdf      photos-png.pdf distilled again by Ghostscript
#   scan-gray.pdf      pages of a manual scanned at 300 dpi in gray (8-bit PNG)
#   scan-bw.pdf        the same pages at 300 dpi in black and white (1-bit PNG)
#   scan-colour.pdf    the same pages at 200 dpi in colour, as JPEG
#   manual-photos.pdf  the libtasn1 manual with photo pages merged in (qpdf)
#
#   bench/images/make_corpus.sh DIR [PHOTOS]
#
# PHOTOS (default 6) is the number of 3000 x 2000 photos; each adds about 12 MB to
# photos-png.pdf. Needs ImageMagick, img2pdf, libjpeg-turbo-progs, ghostscript, poppler-utils,
# qpdf and libtasn1-doc.

set -euo pipefail

dir=$1
photos=${2:-6}
manual=/usr/share/doc/libtasn1-doc/libtasn1.pdf
mkdir -p "$dir"
cd "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -f photos-jpeg.pdf ] || [ ! -f photos-png.pdf ]; then
    jpegs=() pngs=()
    for i in $(seq 1 "$photos"); do
        # Fractal plasma with grain looks like a photo to a compressor: smooth areas and noise.
        convert -size 3000x2000 -seed "$i" plasma:fractal -blur 0x2 -attenuate 0.4 +noise Gaussian \
            -depth 8 "$work/photo$i.ppm"
        cjpeg -quality 90 "$work/photo$i.ppm" >"$work/photo$i.jpg"
        convert "$work/photo$i.ppm" "$work/photo$i.png"
        jpegs+=("$work/photo$i.jpg") pngs+=("$work/photo$i.png")
    done
    img2pdf "${jpegs[@]}" -o photos-jpeg.pdf
    img2pdf "${pngs[@]}" -o photos-png.pdf
fi
[ -f photos-gs.pdf ] || gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sOutputFile=photos-gs.pdf photos-png.pdf

scanned_pages="-f 1 -l 6"
if [ ! -f scan-gray.pdf ]; then
    pdftoppm $scanned_pages -r 300 -gray -png "$manual" "$work/gray"
    img2pdf "$work"/gray-*.png -o scan-gray.pdf
fi
if [ ! -f scan-bw.pdf ]; then
    pdftoppm $scanned_pages -r 300 -mono "$manual" "$work/bw"
    for page in "$work"/bw-*.pbm; do convert "$page" "${page%.pbm}.png"; done
    img2pdf "$work"/bw-*.png -o scan-bw.pdf
fi
if [ ! -f scan-colour.pdf ]; then
    pdftoppm $scanned_pages -r 200 "$manual" "$work/colour"
    for page in "$work"/colour-*.ppm; do cjpeg -quality 85 "$page" >"${page%.ppm}.jpg"; done
    img2pdf "$work"/colour-*.jpg -o scan-colour.pdf
fi
if [ ! -f manual-photos.pdf ]; then
    qpdf --empty --pages "$manual" 1-10 photos-jpeg.pdf 1-2 "$manual" 11-z photos-png.pdf 1 -- manual-photos.pdf
fi
ls -l "$dir"/*.pdf
