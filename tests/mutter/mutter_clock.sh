#!/usr/bin/env bash
# Runs the built clock under a headless Mutter, GNOME's compositor, as it runs on a GNOME
# desktop: Mutter offers no layer shell, so the clock goes through Mutter's XWayland and is one
# of its X11 windows, which Mutter manages as the window manager. xdotool drives the pointer and
# the keyboard inside that X server (its XTEST reaches the X clients); the X server tells where
# the clock stands.
#
# usage: mutter_clock.sh path/to/orlune
# Exits 77 (skipped) when Mutter can't start, except under CI, where that is a failure.
set -euo pipefail

binary=$(realpath "${1:?usage: mutter_clock.sh path/to/orlune}")
work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-mutter.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
# shellcheck source=../wm/wm_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../wm/wm_lib.sh"
# shellcheck source=../drag_cases.sh
source "$(dirname "${BASH_SOURCE[0]}")/../drag_cases.sh"

for tool in mutter dbus-run-session xdotool xprop xwininfo xev; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
done

# --- the compositor -------------------------------------------------------------------------

width=1280
height=800
mutter_pid=
session_pid=
# Mutter runs its command once it is up, with its XWayland running, and ends when the command
# does: the command tells the displays and then waits, as a session would, until it is ended.
cat >"$work/mutter-session.sh" <<'SESSION'
#!/bin/sh
env | grep -E '^(DISPLAY|XAUTHORITY|WAYLAND_DISPLAY)=' >"$(dirname "$0")/mutter-env.new"
echo $$ >"$(dirname "$0")/session.pid"
mv "$(dirname "$0")/mutter-env.new" "$(dirname "$0")/mutter-env"
exec sleep infinity
SESSION
chmod +x "$work/mutter-session.sh"
mutter_runtime=$work/mutter-runtime
mkdir -m 700 "$mutter_runtime"
mkdir -p "$work/mutter-home"
# XWayland puts its socket into /tmp/.X11-unix, which a fresh system (a chroot) may not have.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || true
# dbus-run-session gives Mutter a bus of its own, which ends with it; the shell in between tells
# which process is Mutter.
# shellcheck disable=SC2016  # expanded by that shell
env -i PATH="$PATH" HOME="$work/mutter-home" XDG_RUNTIME_DIR="$mutter_runtime" LANG=C.UTF-8 \
    dbus-run-session -- sh -c 'echo $$ >"$1/mutter.pid"
        exec mutter --headless --wayland --virtual-monitor "$2" --wayland-display orlune-mutter \
            "$1/mutter-session.sh"' sh "$work" "${width}x$height" >"$work/mutter.log" 2>&1 &
# Ending the session's command ends Mutter, and Mutter its XWayland, the clock's X server.
stop_mutter()
{
    [ -z "$session_pid" ] || kill "$session_pid" 2>/dev/null || true
    # shellcheck disable=SC2317  # called by wait_until
    mutter_ended() { ! kill -0 "$mutter_pid" 2>/dev/null; }
    [ -z "$mutter_pid" ] || wait_until 10 mutter_ended || kill -9 "$mutter_pid" 2>/dev/null || true
}
on_exit+=(stop_mutter)
# shellcheck disable=SC2317  # called by wait_until
mutter_up() { [ -s "$work/mutter.pid" ] && [ -s "$work/session.pid" ] && [ -s "$work/mutter-env" ]; }
if ! wait_until 30 mutter_up; then
    [ -s "$work/mutter.pid" ] && mutter_pid=$(cat "$work/mutter.pid")
    skip_or_fail "Mutter did not start" "$(tail -n 20 "$work/mutter.log")"
fi
mutter_pid=$(cat "$work/mutter.pid")
session_pid=$(cat "$work/session.pid")
# Not the X server that the test itself may run under (make test's Xvfb).
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY
while read -r line; do export "${line?}"; done <"$work/mutter-env"
[ -n "${DISPLAY:-}" ] || skip_or_fail "Mutter started without XWayland" \
    "$(tail -n 20 "$work/mutter.log")"
export WAYLAND_DISPLAY=$mutter_runtime/${WAYLAND_DISPLAY:-orlune-mutter}
if ! { wait_until 20 wm_running && wait_until 20 wm_takes_windows; }; then
    skip_or_fail "Mutter does not manage XWayland's windows" "$(tail -n 20 "$work/mutter.log")"
fi
echo "# $(mutter --version | head -n1), the clock through its XWayland on $DISPLAY"

# The clock's session is a GNOME one: the Wayland display and XWayland's, no platform chosen.
export HOME=$work/home LANG=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime XDG_SESSION_TYPE=wayland \
    XDG_CURRENT_DESKTOP=GNOME
unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE SNAP SNAP_USER_DATA XDG_CONFIG_HOME QT_QPA_PLATFORM \
    QT_QPA_PLATFORMTHEME SESSION_MANAGER QT_WAYLAND_SHELL_INTEGRATION QT_SCALE_FACTOR \
    QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
settings_in "$HOME" 600 300
settings=$HOME/.config/Orlune/clkn.json

# --- the clock ------------------------------------------------------------------------------

clock_pid=
clock=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')

start_clock()
{
    "$binary" >"$work/clock.log" 2>&1 &
    clock_pid=$!
    # shellcheck disable=SC2317  # called by wait_until
    mapped() { clock=$(clock_window_of "$clock_pid"); [ -n "$clock" ]; }
    wait_until 10 mapped || die "the clock's window did not appear in XWayland"
}

start_clock
# shellcheck disable=SC2317  # called by wait_until
says_platform() { grep -q 'on X11 through XWayland' "$work/clock.log"; }
if wait_until 10 says_platform; then
    ok "the clock picks Mutter's XWayland itself"
else
    not_ok "the clock picks Mutter's XWayland itself" "$(cat "$work/clock.log")"
fi
expect_place "at the start, the clock is at its saved place" "$clock" "600 300"

# An undecorated window Mutter leaves without a frame of its own: its parent is the root.
parent=$(xwininfo -children -id "$clock" | sed -n 's/^  Parent window id: \(0x[0-9a-f]*\).*/\1/p')
root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
parent_size=$(xwininfo -id "$parent" | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w "x" h }')
extents=$(xprop -id "$clock" -notype _NET_FRAME_EXTENTS | sed -n 's/^_NET_FRAME_EXTENTS = //p')
if { [ "$parent" = "$root" ] || [ "$parent_size" = 250x250 ]; } \
    && [ "${extents:-0, 0, 0, 0}" = "0, 0, 0, 0" ]; then
    ok "Mutter adds no decoration around the dial"
else
    not_ok "Mutter adds no decoration around the dial" \
        "the clock's parent is $parent ($parent_size), frame extents: $extents"
fi

# Mutter writes its own view of a window it manages into these properties: out of Alt+Tab, the
# taskbar and the pager, and on every workspace.
states=$(xprop -id "$clock" -notype _NET_WM_STATE)
for state in SKIP_TASKBAR SKIP_PAGER; do
    if grep -q "_NET_WM_STATE_$state" <<<"$states"; then
        ok "Mutter has the clock $state"
    else
        not_ok "Mutter has the clock $state" "$states"
    fi
done
desktop=$(xprop -id "$clock" -notype _NET_WM_DESKTOP)
if [ "$desktop" = '_NET_WM_DESKTOP = 4294967295' ]; then
    ok "Mutter has the clock on all workspaces"
else
    not_ok "Mutter has the clock on all workspaces" "$desktop" "$states"
fi

# --- the menu and its submenu ---------------------------------------------------------------

# The Size submenu is a popup of its own beside the menu. What Mutter makes of both is in its
# log, read at the end: the drags below wait on Mutter, which by then has taken in their maps.
read -r x y <<<"$(place "$clock")"
xdotool mousemove $((x + 125)) $((y + 125)) click 3
# shellcheck disable=SC2317  # called by wait_until
popups() { [ "$(popup_of "$clock_pid" | wc -l)" -eq "$1" ]; }
wait_until 10 popups 1 && xdotool key --delay 30 Down Down Down Down Down Down Down Right
if wait_until 10 popups 2; then
    ok "the Size submenu opens beside the menu"
else
    not_ok "the Size submenu opens beside the menu" "open popups: $(popup_of "$clock_pid")"
fi
xdotool key --delay 30 Escape Escape
if wait_until 10 popups 0; then
    ok "Escape closes the submenu and the menu"
else
    not_ok "Escape closes the submenu and the menu" "open popups: $(popup_of "$clock_pid")"
fi

# --- drag, save, start again ----------------------------------------------------------------

# Every kind of drag ends exactly where the pointer went, on the first drag after the start as
# on later ones, and Save position writes that place.
label=Mutter
restart_clock() { stop_clock; start_clock; }
clock_corner() { place "$clock"; }
expect_clock_at() { expect_place "Mutter: $1" "$clock" "$2 $3"; }
save_position() { menu_entry "$clock" "$clock_pid" 5; }
run_drag_cases

# Started again, the clock stands at the place saved last.
saved=$(saved_place "$HOME")
restart_clock
expect_place "started again, the clock is where it was saved" "$clock" "$saved"
stop_clock

# The menu, opened at every Save position above, and its Size submenu are windows Mutter doesn't
# manage: neither must be taken for a transient of the clock's that goes on every workspace with
# it (GNOME Shell 50 fails an assertion, "meta_window_stick: assertion '!window->override_redirect'
# failed"). Qt names the menu as the submenu's parent.
failed_assertions=$(grep 'CRITICAL.*meta_window' "$work/mutter.log" || true)
if [ -z "$failed_assertions" ]; then
    ok "Mutter fails no assertion on the clock's windows"
else
    not_ok "Mutter fails no assertion on the clock's windows" "$failed_assertions"
fi

summary
