#!/usr/bin/env python3
"""Writes a one-page PDF whose content stream is 1 GiB of zeros deflated at level 9 (about 1 MB):
a file small on disk whose one stream is far larger than any sane working set.

    bench/make_zeros_pdf.py OUTPUT [MEBIBYTES]
"""
import sys
import zlib

from classic_pdf import write_pdf

output = sys.argv[1]
mebibytes = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
deflater = zlib.compressobj(9)
mebibyte = bytes(1 << 20)
data = b"".join(deflater.compress(mebibyte) for _ in range(mebibytes)) + deflater.flush()
bodies = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
    b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream",
]
write_pdf(bodies, output)
