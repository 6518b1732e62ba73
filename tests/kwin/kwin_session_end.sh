#!/usr/bin/env bash
# Ends a headless KWin under the running clock, as at the end of a Plasma session: the clock
# must end with status 1 and its own one line on stderr, never crash, and leave its settings file
# as it was. As a layer surface (when built with the layer shell) and through XWayland, each with
# and without QT_WAYLAND_RECONNECT, which Plasma 6 sets for every application.
#
# usage: kwin_session_end.sh path/to/orlune LAYER_SHELL
set -euo pipefail

binary=$(realpath "${1:?usage: kwin_session_end.sh path/to/orlune LAYER_SHELL}")
layer_shell=${2:-OFF}

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-kwin-end.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
# shellcheck source=kwin_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/kwin_lib.sh"
clock_pid=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')

# end_session WHAT PLATFORM RECONNECT: KWin ends under the clock.
end_session()
{
    local what=$1 platform=$2 reconnect=$3
    [ -z "$reconnect" ] || what="$what, QT_WAYLAND_RECONNECT=$reconnect"
    rm -rf "$work/kwin-runtime" "$work/kwin-home" "$work"/kwin-env "$work"/kwin.pid "$work"/kwin-bus
    start_kwin || skip_or_fail "KWin did not start" "$(tail -n 20 "$work/kwin.log")"
    [ -n "${version_said:-}" ] || { echo "# KWin $(kwin_version)"; version_said=1; }
    export HOME=$work/home LANG=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    rm -rf "$HOME/.config/Orlune"
    local environment=(env -u QT_WAYLAND_RECONNECT -u QT_QPA_PLATFORM)
    [ -z "$platform" ] || environment+=(QT_QPA_PLATFORM="$platform")
    [ -z "$reconnect" ] || environment+=(QT_WAYLAND_RECONNECT="$reconnect")
    "${environment[@]}" "$binary" >"$work/clock.log" 2>&1 &
    clock_pid=$!
    # shellcheck disable=SC2317  # called by kwin_wait
    clock_shown() { [ -n "$(window_of "$clock_pid")" ]; }
    kwin_wait 30 clock_shown || die "$what: KWin doesn't show the clock"
    local settings=$HOME/.config/Orlune/clkn.json
    cp "$settings" "$work/settings.before"

    stop_kwin
    expect_clean_end "$what" 30 \
        "^Orlune: the (Wayland compositor|X server) has gone[^"$'\n'"]*; the clock ends\$" || true
}

if [ "$layer_shell" = ON ]; then
    end_session "KWin ends under the layer surface" "" ""
    end_session "KWin ends under the layer surface" "" 1
fi
end_session "KWin ends under the clock on XWayland" xcb ""
end_session "KWin ends under the clock on XWayland" xcb 1
summary
