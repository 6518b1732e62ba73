#!/usr/bin/env bash
# Starts the built clock where no display can be opened: it must say so in one line naming the
# display it tried and end with status 1, not abort.
#
# usage: no_display.sh path/to/orlune
set -euo pipefail

binary=${1:?usage: no_display.sh path/to/orlune}
binary=$(realpath "$binary")
work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-nodisplay.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"

export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE

# expect WHAT DISPLAY-NAME VARIABLE=VALUE...: status 1 and one line on stderr naming the display.
expect()
{
    local what=$1 named=$2
    shift 2
    local status=0
    env "$@" "$binary" >"$work/out" 2>"$work/err" </dev/null || status=$?
    local lines
    lines=$(wc -l <"$work/err")
    if [ "$status" -eq 1 ] && [ "$lines" -eq 1 ] && grep -qF "$named" "$work/err" \
        && [ ! -s "$work/out" ]; then
        ok "$what: $(cat "$work/err")"
    else
        not_ok "$what: status $status, $lines lines on stderr" "$(cat "$work/err")"
    fi
}

expect "a dead Wayland socket" '"gone-0"' WAYLAND_DISPLAY=gone-0
expect "a dead Wayland socket and a dead X display" '"gone-0" nor the X display ":97"' WAYLAND_DISPLAY=gone-0 DISPLAY=:97
expect "QT_QPA_PLATFORM=wayland on a dead socket" '"gone-1"' WAYLAND_DISPLAY=gone-1 \
    QT_QPA_PLATFORM=wayland DISPLAY=:97
expect "an X session whose server is gone" '":98"' DISPLAY=:98 XDG_SESSION_TYPE=x11
expect "a Wayland session with nothing set" '"wayland-0"' XDG_SESSION_TYPE=wayland
expect "no session and no display" "an X display (DISPLAY is not set)" XDG_SESSION_TYPE=
summary
