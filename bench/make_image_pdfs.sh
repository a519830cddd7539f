#!/usr/bin/env bash
# Image-heavy PDFs from real producers, for the image benchmarks and the end-to-end tests:
#
#   photos-jpeg.pdf   three 300 dpi photographs (A5) embedded as JPEG by img2pdf
#   photos-png.pdf    the same photographs embedded from PNG by img2pdf (Flate with predictors)
#   photos-gs.pdf     photos-jpeg.pdf distilled again by Ghostscript's pdfwrite
#   gray-scan.pdf     two 300 dpi gray scans of a text page with a picture, JPEG, by img2pdf
#   mono-scan.pdf     the same pages made 1-bit by ImageMagick's -monochrome, by img2pdf
#   colour-scan.pdf   the same pages on tinted paper in colour, JPEG, by img2pdf
#   manual.pdf        a text manual written by Ghostscript with the photograph pages merged in by qpdf
#
#   bench/make_image_pdfs.sh DIR [SCALE]
#
# SCALE (default 1) divides the photographs' and scans' pixel sizes, and so their page sizes: they
# stay at 300 dpi. The tests use a small scale to stay quick. Needs ImageMagick, img2pdf, Ghostscript and qpdf.

set -euo pipefail

out=$1
scale=${2:-1}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The real ImageMagick, whichever name it is installed under.
magick=$(command -v convert-im6.q16 || command -v convert)
px() { echo $(( $1 / scale )); }
dpi=300

# Photographs: a fractal landscape, turned and recoloured for each page.
"$magick" -size "$(px 1748)x$(px 2480)" -seed 7 plasma:fractal -blur 0x2 base.png
"$magick" base.png -density "$dpi" -units PixelsPerInch photo1.png
"$magick" base.png -flop -modulate 100,130,80 -density "$dpi" -units PixelsPerInch photo2.png
"$magick" base.png -flip -modulate 110,60,140 -density "$dpi" -units PixelsPerInch photo3.png
for i in 1 2 3; do
    "$magick" "photo$i.png" -quality 92 -density "$dpi" -units PixelsPerInch "photo$i.jpg"
done
img2pdf photo1.jpg photo2.jpg photo3.jpg -o "$out/photos-jpeg.pdf"
img2pdf photo1.png photo2.png photo3.png -o "$out/photos-png.pdf"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$out/photos-gs.pdf" "$out/photos-jpeg.pdf"

# Scans: a page of text with a picture set into it, slightly noisy as a scanner leaves it; the
# text is 11 point lines at the scan's resolution.
lines=()
for line in $(seq 0 29); do
    lines+=(-annotate "+$(px 240)+$(px $((300 + line * 52)))" \
        "Line $line: Brevlet keeps what a page shows and stores it in fewer bytes, page after page.")
done
for page in 1 2; do
    "$magick" base.png -resize "$(px 1200)x$(px 800)!" picture.png
    "$magick" -size "$(px 2480)x$(px 3508)" xc:white -font Times-Roman -pointsize "$(px 46)" -fill black \
        "${lines[@]}" picture.png -geometry "+$(px 640)+$(px 1900)" -composite -attenuate 0.3 +noise Gaussian \
        -density "$dpi" -units PixelsPerInch "scan$page.png"
    keep=(-density "$dpi" -units PixelsPerInch)
    "$magick" "scan$page.png" -colorspace Gray -quality 90 "${keep[@]}" "gray$page.jpg"
    "$magick" "scan$page.png" -colorspace Gray -monochrome "${keep[@]}" "mono$page.png"
    "$magick" "scan$page.png" -fill '#f3e9d2' -tint 100 -quality 90 "${keep[@]}" "colour$page.jpg"
done
img2pdf gray1.jpg gray2.jpg -o "$out/gray-scan.pdf"
img2pdf mono1.png mono2.png -o "$out/mono-scan.pdf"
img2pdf colour1.jpg colour2.jpg -o "$out/colour-scan.pdf"

# A manual: twelve pages of text, then the photographs.
cat >manual.ps <<'PS'
%!PS
/Times-Roman findfont 11 scalefont setfont
1 1 12 {
    /p exch def
    72 740 moveto /Helvetica-Bold findfont 16 scalefont setfont (Chapter ) show p 3 string cvs show
    /Times-Roman findfont 11 scalefont setfont
    700 -14 100 { 72 exch moveto (Every page of this manual holds running text, set line by line.) show } for
    showpage
} for
PS
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o text.pdf manual.ps
qpdf --empty --pages text.pdf "$out/photos-jpeg.pdf" -- "$out/manual.pdf"
