#!/usr/bin/env python3
"""Writes a one-page PDF whose content stream is 1 GiB of zeros deflated at level 9 (about 1 MB):
a file small on disk whose one stream is far larger than any sane working set.

    bench/make_zeros_pdf.py OUTPUT [MEBIBYTES]
"""
import sys
import zlib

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
pdf = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(bodies, 1):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
pdf += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, xref)
with open(output, "wb") as out:
    out.write(pdf)
