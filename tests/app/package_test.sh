#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks what it holds: both programs, the
# desktop entry and icon, a compressed manual page for each program that covers every option
# brevlet-cli --help names, bash completion that offers them too, the README the window's link
# opens, and the packages of the linked libraries as its dependencies; lintian finds no error.
# Nothing is installed on this machine.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*" >&2
    exit 1
}

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" || {
    cat "$work/cpack.log" >&2
    fail "cpack failed"
}
version=$(sed -n 's/^#define BREVLET_VERSION "\(.*\)"$/\1/p' "$build/generated/BrevletVersion.h")
package=$work/brevlet_${version}_$(dpkg --print-architecture).deb
[ -f "$package" ] || fail "no $package; cpack wrote: $(ls "$work")"

# Every file in the package, and nothing else: no tests, headers or static libraries.
dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/files"
cat >"$work/expected" <<LIST
./usr/bin/brevlet
./usr/bin/brevlet-cli
./usr/share/applications/brevlet.desktop
./usr/share/bash-completion/completions/brevlet-cli
./usr/share/doc/brevlet/README.md
./usr/share/doc/brevlet/changelog.gz
./usr/share/doc/brevlet/copyright
./usr/share/icons/hicolor/scalable/apps/brevlet.svg
./usr/share/man/man1/brevlet-cli.1.gz
./usr/share/man/man1/brevlet.1.gz
LIST
diff -u "$work/expected" "$work/files" || fail "the package holds other files than expected"

dpkg-deb -I "$package" >"$work/control"
grep -qx " Package: brevlet" "$work/control" || fail "wrong package name"
grep -qx " Version: $version" "$work/control" || fail "the package's version is not $version"
for library in libc6 libstdc++6 libqt6widgets6 libqt6core6 zlib1g libdeflate0 libssl3; do
    grep -q "^ Depends:.*\b$library\b" "$work/control" || fail "Depends lacks $library: $(grep Depends "$work/control")"
done

dpkg-deb -x "$package" "$work/root"
root=$work/root/usr
[ "$("$root/bin/brevlet-cli" --version)" = "brevlet-cli $version" ] || fail "brevlet-cli --version does not say $version"

# Both manual pages render without a warning from man.
for page in brevlet-cli brevlet; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page.1: $warnings"
done

# Every long option of the help is in the manual page and offered by the completion.
manual=$(zcat "$root/share/man/man1/brevlet-cli.1.gz" | sed 's/\\-/-/g')
completion=$root/share/bash-completion/completions/brevlet-cli
for option in $("$root/bin/brevlet-cli" --help | grep -oE -- '--[a-z][a-z0-9-]+' | sort -u); do
    [ "$option" = --name ] && continue # "--name=value" explains the form of every option
    grep -qF -- "$option" <<<"$manual" || fail "the manual page does not describe $option"
    grep -qwF -- "$option" "$completion" || fail "the completion does not offer $option"
done

# lintian's errors; its warnings and notes are printed for the reader.
lintian --fail-on error "$package"
echo "$(basename "$package") holds what it should"
