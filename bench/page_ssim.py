#!/usr/bin/python3
"""The worst page's structural similarity between two PDFs, rendered in gray by pdftoppm.

    page_ssim.py REFERENCE.pdf CANDIDATE.pdf [DPI]

Prints the lowest SSIM over the pages (1.0 for identical renderings) and exits non-zero when the
page counts differ. Uses scikit-image's structural_similarity (Debian's python3-skimage).
"""
import glob
import os
import subprocess
import sys
import tempfile

import numpy
from skimage.metrics import structural_similarity


def render(pdf, dpi, directory):
    subprocess.run(["pdftoppm", "-r", str(dpi), "-gray", pdf, os.path.join(directory, "page")], check=True)
    pages = []
    for path in sorted(glob.glob(os.path.join(directory, "page-*.pgm"))):
        with open(path, "rb") as f:
            header = []
            while len(header) < 4:
                line = f.readline()
                if not line.startswith(b"#"):
                    header += line.split()
            width, height = int(header[1]), int(header[2])
            pages.append(numpy.frombuffer(f.read(width * height), dtype=numpy.uint8).reshape(height, width))
    return pages


def main():
    reference, candidate = sys.argv[1], sys.argv[2]
    dpi = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
        first, second = render(reference, dpi, a), render(candidate, dpi, b)
        if len(first) != len(second) or not first:
            print("page counts differ: %d and %d" % (len(first), len(second)))
            return 1
        worst = 1.0
        for x, y in zip(first, second):
            height, width = min(x.shape[0], y.shape[0]), min(x.shape[1], y.shape[1])
            worst = min(worst, structural_similarity(x[:height, :width], y[:height, :width], data_range=255))
        print("%.4f" % worst)
    return 0


if __name__ == "__main__":
    sys.exit(main())
