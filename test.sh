#!/usr/bin/env bash
# Installs what is missing, builds Brevlet with warnings as errors and runs every test, then
# builds the kit and its tests again with AddressSanitizer and UBSan and runs them there too.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
source "$ROOT/scripts/common.sh"

install_missing_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev \
    qpdf poppler-utils xvfb xauth xdotool imagemagick desktop-file-utils dpkg-dev lintian man-db \
    img2pdf libjpeg-turbo-progs ghostscript python3-skimage texlive-latex-base \
    texlive-fonts-recommended texlive-luatex libfreetype-dev fonts-dejavu-core

jobs=$(nproc)
configure_and_build "$ROOT/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVLET_WERROR=ON \
    -DBREVLET_BENCH=ON
ctest --test-dir "$ROOT/build/test" --output-on-failure -j "$jobs"

configure_and_build "$ROOT/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DBREVLET_WERROR=ON \
    -DBREVLET_SANITIZE=ON -DBREVLET_APP=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$ROOT/build/sanitize" --output-on-failure -j "$jobs"
echo "All tests passed."
