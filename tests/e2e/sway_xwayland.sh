#!/usr/bin/env bash
# Whether the clock makes the compositor start Xwayland. sway starts Xwayland for the first X
# client that connects to the DISPLAY it gives its clients, and keeps it for the rest of the
# session. In a headless sway with that default: sway alone never starts it; the clock as a layer
# surface leaves it unstarted, with DISPLAY set as sway sets it; the clock through XWayland
# (QT_QPA_PLATFORM=xcb) starts it and shows itself there.
#
# usage: sway_xwayland.sh path/to/orlune
# Exits 77 (skipped) when sway or Xwayland can't start, except under CI, where that is a failure.
set -euo pipefail

binary=$(realpath "${1:?usage: sway_xwayland.sh path/to/orlune}")

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-xwayland.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
clock_pid=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')
# shellcheck source=sway_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"

for tool in sway Xwayland grim convert identify; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
done

# --- the compositor -------------------------------------------------------------------------

background='#203040'
# When the tests run as root, the clocks run as nobody like sway, as Xwayland lets only sway's
# own user in.
cat >"$work/sway.config" <<CONFIG
output * bg $background solid_color
output HEADLESS-1 resolution 1280x800 position 0 0
CONFIG
start_sway_with 1
grim "$work/probe.png" 2>"$work/grim.log" \
    || skip_or_fail "grim can't read sway's screen" "$(cat "$work/grim.log")"

# The X display sway gives its clients: the one whose lock file holds sway's process.
x_lock=$(grep -lE "^ *$sway_pid\$" /tmp/.X*-lock 2>/dev/null | head -n1 || true)
[ -n "$x_lock" ] || skip_or_fail "sway opened no X display for Xwayland" \
    "$(tail -n 20 "$work/sway.log")"
x_display=${x_lock#/tmp/.X}
DISPLAY=:${x_display%-lock}
export DISPLAY XDG_SESSION_TYPE=wayland

export HOME=$work/home LANG=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE SNAP SNAP_USER_DATA XDG_CONFIG_HOME QT_QPA_PLATFORM \
    QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP SESSION_MANAGER QT_WAYLAND_SHELL_INTEGRATION
mkdir -m 700 "$HOME" "$XDG_RUNTIME_DIR"
[ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$HOME" "$XDG_RUNTIME_DIR"

# Xwayland's process for sway's display, if it runs. Started by sway, it leaves sway's process tree;
# it stays in sway's namespaces, where another system on this machine (a chroot under its own
# network namespace, with a display of the same number) has its own.
xwayland_pid() { pgrep --ns "$sway_pid" --nslist net -f "^Xwayland $DISPLAY( |\$)" || true; }
xwayland_runs() { [ -n "$(xwayland_pid)" ]; }
# shellcheck disable=SC2016
on_exit+=('xwayland=$(xwayland_pid); [ -z "$xwayland" ] || kill $xwayland 2>/dev/null')

# What of the screen differs from the background, as WxH+X+Y ("0x0+..." when nothing does); the
# screenshot is kept in now.png.
drawn() { grim "$work/now.png" && convert "$work/now.png" -bordercolor "$background" -border 1 \
    -fuzz 3% -format '%@' info: 2>/dev/null; }
shown() { [[ "$(drawn)" != 0x0+* ]]; }
# The screen differs from $work/first.png.
ticked()
{
    drawn >/dev/null
    [ "$(pixels_differ "$work/first.png" "$work/now.png")" != 0 ]
}
# shellcheck disable=SC2317  # called by wait_until
background_only() { ! shown; }
wait_until 10 background_only || skip_or_fail "sway shows no background" "$(drawn)"

# run_clock WHAT PLATFORM EXPECTED-LINE: starts the clock (QT_QPA_PLATFORM=PLATFORM, or unset
# when empty), waits until it is on screen, has said how it runs and has ticked once more.
run_clock()
{
    local what=$1 platform=$2 line=$3
    env ${platform:+QT_QPA_PLATFORM=$platform} "${as_sway_user[@]}" "$binary" \
        >"$work/clock.log" 2>&1 &
    # shellcheck disable=SC2034  # ended by stop_clock
    clock_pid=$!
    wait_until 10 shown || die "$what: the clock did not appear"
    cp "$work/now.png" "$work/first.png"
    cp "$work/now.png" "$work/${what// /-}.png"
    wait_until 10 ticked || die "$what: the clock did not tick"
    if grep -qF "$line" "$work/clock.log"; then
        ok "$what: $(grep -F Orlune: "$work/clock.log" | head -n1)"
    else
        not_ok "$what: it does not say \"$line\"" "$(cat "$work/clock.log")"
    fi
}

# --- the checks -----------------------------------------------------------------------------

if xwayland_runs; then
    not_ok "sway alone started Xwayland"
else
    ok "sway alone: no Xwayland on $DISPLAY"
fi

run_clock "as a layer surface" "" "on Wayland, as a layer surface"
if xwayland_runs; then
    not_ok "the clock as a layer surface started Xwayland"
else
    ok "the clock as a layer surface: still no Xwayland"
fi
stop_clock
if xwayland_runs; then
    not_ok "Xwayland runs after the clock as a layer surface ended"
else
    ok "the clock ended: still no Xwayland"
fi

run_clock "through XWayland" xcb "on X11 through XWayland"
if xwayland_runs; then
    ok "through XWayland: Xwayland runs on $DISPLAY"
else
    not_ok "the clock is on the screen through XWayland, yet no Xwayland runs on $DISPLAY" \
        "$(pgrep -af Xwayland || true)"
fi
stop_clock

summary
