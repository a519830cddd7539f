#!/usr/bin/env python3
"""Writes a one-page PDF that embeds whole TrueType fonts from Debian's fonts-dejavu-core, as
office programs do: DejaVu Sans and DejaVu Sans Mono as simple fonts in WinAnsiEncoding, and
DejaVu Serif as a composite font whose codes are glyph IDs. Each draws one line of text.

    bench/make_truetype_pdf.py OUTPUT
"""
import sys
import zlib

from classic_pdf import write_pdf

FONTS = "/usr/share/fonts/truetype/dejavu/"
output = sys.argv[1]
text = b"The quick brown fox jumps over the lazy dog. 0123456789 caf\xe9 na\xefve"
glyph_ids = b"".join(b"%04X" % glyph for glyph in range(36, 116))
content = zlib.compress(b"BT /F1 14 Tf 40 760 Td (" + text + b") Tj 0 -30 Td /F2 14 Tf <" + glyph_ids
                        + b"> Tj 0 -30 Td /F3 12 Tf (" + text.upper() + b") Tj ET")
widths = b"[" + b" ".join([b"600"] * 224) + b"]"


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def descriptor(name, program, flags):
    return (b"<< /Type /FontDescriptor /FontName /" + name + b" /Flags " + flags
            + b" /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729"
            + b" /StemV 80 /FontFile2 " + program + b" 0 R >>")


def program(file):
    data = open(FONTS + file, "rb").read()
    return stream(b"/Filter /FlateDecode /Length1 %d" % len(data), zlib.compress(data, 9))


def simple_font(name, descriptor_object):
    return (b"<< /Type /Font /Subtype /TrueType /BaseFont /" + name + b" /FirstChar 32 /LastChar 255 /Widths "
            + widths + b" /Encoding /WinAnsiEncoding /FontDescriptor " + descriptor_object + b" 0 R >>")


bodies = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
    b" /Resources << /Font << /F1 5 0 R /F2 8 0 R /F3 12 0 R >> >> >>",
    stream(b"/Filter /FlateDecode", content),
    simple_font(b"DejaVuSans", b"6"),
    descriptor(b"DejaVuSans", b"7", b"32"),
    program("DejaVuSans.ttf"),
    b"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSerif /Encoding /Identity-H /DescendantFonts [9 0 R] >>",
    b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSerif /CIDSystemInfo << /Registry (Adobe)"
    b" /Ordering (Identity) /Supplement 0 >> /FontDescriptor 10 0 R /DW 600 /CIDToGIDMap /Identity >>",
    descriptor(b"DejaVuSerif", b"11", b"4"),
    program("DejaVuSerif.ttf"),
    simple_font(b"DejaVuSansMono", b"13"),
    descriptor(b"DejaVuSansMono", b"14", b"32"),
    program("DejaVuSansMono.ttf"),
]
write_pdf(bodies, output)
