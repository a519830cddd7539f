#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks that the desktop finds Brevlet there: both
# programs, a valid desktop entry that opens PDF files, the scalable icon, the manual pages and
# shell completion, and the README the window's link opens by default.
# Usage: install_test.sh BUILD_DIR LINK_ADDRESS
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null

entry=$prefix/share/applications/brevlet.desktop
for file in bin/brevlet bin/brevlet-cli share/applications/brevlet.desktop \
    share/icons/hicolor/scalable/apps/brevlet.svg share/doc/brevlet/README.md \
    share/man/man1/brevlet.1.gz share/man/man1/brevlet-cli.1.gz \
    share/bash-completion/completions/brevlet-cli; do
    if [ ! -e "$prefix/$file" ]; then
        echo "not installed: $file" >&2
        exit 1
    fi
done
desktop-file-validate "$entry"
grep -qx 'MimeType=application/pdf;' "$entry"
grep -qx 'Exec=brevlet %F' "$entry"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/brevlet.svg"
"$prefix/bin/brevlet-cli" --version
# A relative address is taken from the program's folder.
case $2 in
*://*) ;;
*) [ -f "$prefix/bin/$2" ] || { echo "the link leads to nothing: $prefix/bin/$2" >&2; exit 1; } ;;
esac
echo "installed into $prefix as expected"
