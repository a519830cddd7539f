#!/usr/bin/env bash
# Starts brevlet under a virtual X server, finds its top-level window by its title and saves a
# picture of that window. The README's picture is made this way:
#     tests/app/screenshot.sh build/release/app/brevlet docs/brevlet-window.png
# Usage: screenshot.sh BREVLET OUTPUT.png
set -euo pipefail

# Runs inside the X server's session: $1 the program, $2 the picture.
inside_x() {
    settings=$(mktemp -d)
    XDG_CONFIG_HOME=$settings "$1" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true; rm -rf "$settings"' EXIT
    local window="" attempt
    for attempt in $(seq 1 100); do
        window=$(xdotool search --onlyvisible --name '^Brevlet [0-9.]+$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "no visible window titled 'Brevlet VERSION'" >&2
        return 1
    fi
    sleep 1 # the first paint follows the mapping
    # Without the time chunks the picture is the same file for the same window.
    import -window "$window" -define png:exclude-chunks=date,time "$2"
}

# The script runs itself again inside the X server's session.
if [ "${1:-}" = --inside-x ]; then
    inside_x "$2" "$3"
    exit
fi

brevlet=$(realpath "$1")
output=$(realpath -m "$2")
mkdir -p "$(dirname "$output")"
rm -f "$output"
xvfb-run --auto-servernum --server-args='-screen 0 1024x768x24' "$0" --inside-x "$brevlet" "$output"

read -r width height < <(identify -format '%w %h\n' "$output")
if [ "$width" -lt 400 ] || [ "$height" -lt 150 ]; then
    echo "the picture is only ${width}x${height}" >&2
    exit 1
fi
echo "saved ${width}x${height} picture of the window as $output"
