#!/usr/bin/env bash
# The clock as a desktop widget under a real window manager: where it shows and without a frame,
# on every workspace, out of taskbars and pagers, started without taking the keyboard, dragged,
# saved and started again in the same place, closed by the window manager, and its rim with and
# without a compositor.
#
# usage: wm_desktop.sh path/to/orlune openbox|xfwm4
# openbox runs without a compositor, xfwm4 with its own. Needs Xvfb, the window manager, xdotool,
# wmctrl, xprop, xwininfo, xmessage, xsetroot and ImageMagick; xfwm4 also dbus-daemon and
# xfconf-query.
set -euo pipefail

binary=${1:?usage: wm_desktop.sh path/to/orlune openbox|xfwm4}
wm=${2:?usage: wm_desktop.sh path/to/orlune openbox|xfwm4}
binary=$(realpath "$binary")
work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-wm.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
# shellcheck source=wm_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/wm_lib.sh"
# shellcheck source=../drag_cases.sh
source "$(dirname "${BASH_SOURCE[0]}")/../drag_cases.sh"
face=$(dirname "$binary")/../share/orlune/Золотые_часы.png

tools=(Xvfb "$wm" xdotool wmctrl xprop xwininfo xmessage xsetroot import convert)
[ "$wm" = xfwm4 ] && tools+=(dbus-daemon xfconf-query)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
done
start_xvfb 1280 800 || die "Xvfb did not start" "$(cat "$work/xvfb.log")"
# A desktop that isn't black, so that a dark rim shows.
xsetroot -solid '#5a7fa6'
start_wm "$wm" || skip_or_fail "$wm did not start: $(cat "$work/wm.log")"

clock_pid=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')

start_clock()
{
    start_clock_in "$HOME"
    clock_pid=$started_pid
    # shellcheck disable=SC2317  # called by wait_until
    mapped() { clock=$(clock_window_of "$clock_pid"); [ -n "$clock" ]; }
    wait_until 10 mapped || die "the clock's window did not appear" "$(cat "$HOME/clock.log")"
}

hex() { printf '0x%x' "$1"; }
active_window() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p'; }
current_desktop() { xprop -root _NET_CURRENT_DESKTOP | sed -n 's/.* = //p'; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# The window the user is typing in when the clock starts.
xmessage -geometry +100+500 'typing here' >/dev/null 2>&1 &
typing_pid=$!
on_exit+=("kill $typing_pid 2>/dev/null")
typing=
# shellcheck disable=SC2317  # called by wait_until
typing_mapped() { typing=$(xdotool search --onlyvisible --class "^Xmessage$" | head -n1); [ -n "$typing" ]; }
wait_until 10 typing_mapped || die "xmessage did not appear"
xdotool windowactivate --sync "$typing" 2>/dev/null || true
# shellcheck disable=SC2317  # called by wait_until
typing_active() { [ "$(active_window)" = "$(hex "$typing")" ]; }
wait_until 10 typing_active || die "$wm did not give the keyboard to xmessage"

settings_in "$HOME" 300 60
start_clock

# --- place and frame ------------------------------------------------------------------------

expect_place "the clock shows at its saved place" "$clock" "300 60"

frame=$(xwininfo -children -id "$clock" | sed -n 's/^  Parent window id: \(0x[0-9a-f]*\).*/\1/p')
frame_size=$(xwininfo -id "$frame" | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w "x" h }')
extents=$(xprop -id "$clock" -notype _NET_FRAME_EXTENTS | sed -n 's/^_NET_FRAME_EXTENTS = //p')
if [ "$frame_size" = 250x250 ] && [ "${extents:-0, 0, 0, 0}" = "0, 0, 0, 0" ]; then
    ok "$wm adds no decoration around the dial"
else
    not_ok "$wm adds no decoration around the dial" \
        "the window manager's frame is $frame_size for a 250x250 dial, frame extents: $extents"
fi

# --- workspaces, taskbars, pagers -----------------------------------------------------------

states=$(xprop -id "$clock" -notype _NET_WM_STATE)
for state in SKIP_TASKBAR SKIP_PAGER; do
    if grep -q "_NET_WM_STATE_$state" <<<"$states"; then
        ok "the clock is marked $state"
    else
        not_ok "the clock is marked $state" "$states"
    fi
done

# Window managers record a window on all workspaces by the desktop number that means all, some
# also by the sticky state.
desktop=$(xprop -id "$clock" -notype _NET_WM_DESKTOP)
if [ "$desktop" = '_NET_WM_DESKTOP = 4294967295' ] || grep -q _NET_WM_STATE_STICKY <<<"$states"; then
    ok "$wm has the clock on all workspaces"
else
    not_ok "$wm has the clock on all workspaces" "$desktop" "$states"
fi

wmctrl -s 1
# shellcheck disable=SC2317  # called by wait_until
on_desktop_1() { [ "$(current_desktop)" = 1 ] && ! viewable "$typing"; }
if ! wait_until 10 on_desktop_1; then
    not_ok "a workspace switch keeps the clock visible" "$wm did not switch to workspace 1"
elif viewable "$clock"; then
    ok "a workspace switch keeps the clock visible"
else
    not_ok "a workspace switch keeps the clock visible" "the clock was hidden with workspace 0"
fi
wmctrl -s 0
# shellcheck disable=SC2317  # called by wait_until
back_on_0() { [ "$(current_desktop)" = 0 ] && viewable "$typing"; }
wait_until 10 back_on_0 || die "$wm did not switch back to workspace 0"

# --- focus ----------------------------------------------------------------------------------

# The workspace switches above went through the window manager after the clock appeared, so it
# has decided about the clock's focus by now.
if [ "$(active_window)" = "$(hex "$typing")" ]; then
    ok "the clock starts without taking the keyboard"
else
    not_ok "the clock starts without taking the keyboard" \
        "the active window is $(active_window), xmessage is $(hex "$typing"), the clock $(hex "$clock")"
fi

read -r x y <<<"$(place "$clock")"
xdotool mousemove $((x + 125)) $((y + 200)) click 1
# shellcheck disable=SC2317  # called by wait_until
clock_active() { [ "$(active_window)" = "$(hex "$clock")" ]; }
if wait_until 10 clock_active; then
    ok "a click gives the clock the keyboard"
else
    not_ok "a click gives the clock the keyboard" "the active window is $(active_window)"
fi
xdotool key Menu
# shellcheck disable=SC2317  # called by wait_until
menu_up() { [ -n "$(popup_of "$clock_pid")" ]; }
if wait_until 10 menu_up; then
    ok "the menu key opens the clock's menu"
    xdotool key Escape
    # shellcheck disable=SC2317  # called by wait_until
    menu_down() { [ -z "$(popup_of "$clock_pid")" ]; }
    wait_until 10 menu_down || die "the menu stayed open after Escape"
else
    not_ok "the menu key opens the clock's menu"
fi

# --- the rim --------------------------------------------------------------------------------

shot=$work/shot.png
dark_now() { import -window root "$shot" && dark_rim_pixels "$shot" "$face" "$x" "$y"; }
no_dark_rim() { [ "$(dark_now)" -eq 0 ]; }
soft_rim() { [ "$(dark_now)" -gt 0 ]; }

if [ "$wm" = openbox ]; then
    if wait_until 10 no_dark_rim; then
        ok "without a compositor the rim shows no dark pixels"
    else
        not_ok "without a compositor the rim shows no dark pixels" \
            "$(dark_now) of its soft edge pixels are dark on the screen"
    fi
else
    # xfwm4's compositor paints a black desktop: a blended edge darkens towards it.
    if wait_until 10 soft_rim; then
        ok "with a compositor the rim stays blended with the desktop"
    else
        not_ok "with a compositor the rim stays blended with the desktop" \
            "no edge pixel is darkened by the black desktop behind"
    fi
    xfconf-query -c xfwm4 -p /general/use_compositing -s false
    if wait_until 10 no_dark_rim; then
        ok "when the compositor stops the rim turns opaque"
    else
        not_ok "when the compositor stops the rim turns opaque" \
            "$(dark_now) of its soft edge pixels are dark on the screen"
    fi
    xfconf-query -c xfwm4 -p /general/use_compositing -s true
    if wait_until 10 soft_rim; then
        ok "when the compositor starts again the rim is blended again"
    else
        not_ok "when the compositor starts again the rim is blended again" \
            "no edge pixel is darkened by the black desktop behind"
    fi
fi

# --- drag, save, start again ----------------------------------------------------------------

# Every kind of drag ends exactly where the pointer went, on the first drag after the start as
# on later ones; the table's drags end where they began.
label=$wm
restart_clock()
{
    kill "$clock_pid"
    wait "$clock_pid" 2>/dev/null || true
    start_clock
}
clock_corner() { place "$clock"; }
expect_clock_at() { expect_place "$wm: $1" "$clock" "$2 $3"; }
save_position() { menu_entry "$clock" "$clock_pid" 5; }
settings=$HOME/.config/Orlune/clkn.json
run_drag_cases

drag_window "$clock" 150 100
expect_place "a drag moves the clock by the pointer's movement" "$clock" "450 160"
menu_entry "$clock" "$clock_pid" 5 || die "Save position: the menu did not work"
# shellcheck disable=SC2317  # called by wait_until
saved() { [ "$(saved_place "$HOME")" = "450 160" ]; }
if wait_until 10 saved; then
    ok "Save position records the place on the screen"
else
    not_ok "Save position records the place on the screen" "the file has $(saved_place "$HOME")"
fi
kill "$clock_pid"
wait "$clock_pid" 2>/dev/null || true
start_clock
expect_place "started again, the clock is where it was saved" "$clock" "450 160"

# --- the window manager's close -------------------------------------------------------------

wmctrl -ic "$clock"
# shellcheck disable=SC2317  # called by wait_until
ended() { ! kill -0 "$clock_pid" 2>/dev/null || [ "$(cut -d' ' -f3 "/proc/$clock_pid/stat")" = Z ]; }
if wait_until 10 ended; then
    status=0
    wait "$clock_pid" || status=$?
    clock_pid=
    if [ "$status" -eq 0 ]; then
        ok "closing it through $wm ends the program with status 0"
    else
        not_ok "closing it through $wm ends the program with status 0" "status $status"
    fi
else
    not_ok "closing it through $wm ends the program with status 0" "the program still runs"
fi

summary
