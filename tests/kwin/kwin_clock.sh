#!/usr/bin/env bash
# Runs the built clock under a headless KWin, as a person on a Plasma desktop would: with a
# desktop window below it and an application that has the keyboard, it drags and right-clicks
# the dial with a fake-input pointer, picks Save position in the menu, starts the clock again,
# switches Show Desktop on, and asks KWin where the clock is and how it treats it.
#
# usage: kwin_clock.sh [--xwayland] path/to/orlune path/to/fake_input [QT_MAJOR]
# Without --xwayland the clock runs as it does by default in a Wayland session (WAYLAND_DISPLAY
# set, DISPLAY unset), as a layer surface; with it, through KWin's XWayland (QT_QPA_PLATFORM=xcb).
# Exits 77 (skipped) when KWin can't start, except under CI, where that is a failure.
set -euo pipefail

variant=layer
if [ "${1:-}" = --xwayland ]; then
    variant=xwayland
    shift
fi
usage="usage: kwin_clock.sh [--xwayland] path/to/orlune path/to/fake_input [QT_MAJOR]"
binary=$(realpath "${1:?$usage}")
fake_input_tool=$(realpath "${2:?$usage}")
qt_major=${3:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-kwin.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
# shellcheck source=kwin_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/kwin_lib.sh"
# shellcheck source=../drag_cases.sh
source "$(dirname "${BASH_SOURCE[0]}")/../drag_cases.sh"
clock_pid=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')

for tool in kwin_wayland dbus-run-session gdbus xev weston-simple-shm xdotool xprop xwininfo \
    convert; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
done
/usr/bin/python3 -c 'import dbus' 2>/dev/null || skip_or_fail "python3-dbus is missing"

start_kwin || skip_or_fail "KWin did not start" "$(tail -n 20 "$work/kwin.log")"
echo "# KWin $(kwin_version), the clock $([ "$variant" = layer ] && echo as a layer surface \
    || echo through XWayland)"
start_fake_input "$fake_input_tool" \
    || die "the fake-input client did not start" "$(cat "$work/fake_input.log")"
start_desktop_window || die "the stand-in desktop window did not appear"

export HOME=$work/home LANG=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE SNAP SNAP_USER_DATA XDG_CONFIG_HOME QT_QPA_PLATFORM \
    QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP SESSION_MANAGER QT_WAYLAND_SHELL_INTEGRATION \
    QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
mkdir -m 700 "$XDG_RUNTIME_DIR"
settings=$HOME/.config/Orlune/clkn.json
mkdir -p "$(dirname "$settings")"
printf '{\n  "cifer": "%s",\n  "x": 600,\n  "y": 300,\n  "size": "b",\n  "auto": "off"\n}' \
    'Золотые_часы.png' >"$settings"
clock_display=$DISPLAY

# --- the clock ------------------------------------------------------------------------------

clock=
start_clock()
{
    if [ "$variant" = layer ]; then
        env -u DISPLAY "$binary" >>"$work/clock.log" 2>&1 &
    else
        QT_QPA_PLATFORM=xcb DISPLAY=$clock_display "$binary" >>"$work/clock.log" 2>&1 &
    fi
    clock_pid=$!
    # shellcheck disable=SC2317  # called by wait_until
    shown() { clock=$(window_of "$clock_pid"); [ -n "$clock" ] && [ "$(field "$clock" w)" -gt 0 ]; }
    kwin_wait 10 shown || die "the clock's window did not appear in KWin"
    # Its first window is the dial; any other one later is its menu.
    clock_id=$(field "$clock" id)
}

# place: "X Y" of the clock's window as KWin has it now.
place()
{
    clock=$(window_of "$clock_pid" "$clock_id")
    echo "$(field "$clock" x) $(field "$clock" y)"
}

# expect_place WHAT X Y: the clock gets there (a clock may take a moment to follow).
expect_place()
{
    local found
    # shellcheck disable=SC2317  # called by wait_until
    found_there() { found=$(place); [ "$found" = "$2 $3" ]; }
    if kwin_wait 5 found_there "$@"; then
        ok "$variant: $1 at ($2, $3)"
    else
        not_ok "$variant: $1" "expected the clock at ($2, $3), KWin has it at (${found:- })"
    fi
}

# drag_by MOTION STEPS DX DY: a left drag from the dial's centre by (DX, DY) in that many even
# steps, with the motion of a mouse (rel) or of a tablet or a virtual machine's pointer, which go
# to absolute places (abs).
drag_by()
{
    local motion=$1 steps=$2 dx=$3 dy=$4 x y i
    read -r x y <<<"$(place)"
    x=$((x + $(field "$clock" w) / 2))
    y=$((y + $(field "$clock" h) / 2))
    local moves=("abs $x $y" "sleep 50" "press left" "sleep 50")
    for ((i = 1; i <= steps; i++)); do
        if [ "$motion" = rel ]; then
            moves+=("rel $((dx * i / steps - dx * (i - 1) / steps)) $((dy * i / steps - dy * (i - 1) / steps))" "sleep 15")
        else
            moves+=("abs $((x + dx * i / steps)) $((y + dy * i / steps))" "sleep 15")
        fi
    done
    fake "${moves[@]}" "sleep 100" "release left" "sleep 100"
}

# menu_place: "X Y" of the clock's open menu, if one is open. A Wayland menu is a window of the
# clock's besides the dial in KWin's list; an X11 one is an override-redirect window, which KWin
# 5 lists nowhere a script sees, so the X server is asked.
menu_place()
{
    local popup window
    popup=$(window_of "$clock_pid" "-$clock_id")
    if [ -n "$popup" ]; then
        echo "$(field "$popup" x) $(field "$popup" y)"
        return
    fi
    [ "$variant" = xwayland ] || return 0
    for window in $(DISPLAY=$clock_display xdotool search --onlyvisible --pid "$clock_pid" \
        2>/dev/null); do
        # Qt 5 marks its menus as popup menus; Qt 6 leaves them plain override-redirect windows.
        DISPLAY=$clock_display xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null \
            | grep -q -e POPUP_MENU -e DROPDOWN_MENU \
            || DISPLAY=$clock_display xwininfo -id "$window" 2>/dev/null \
            | grep -q 'Override Redirect State: yes' || continue
        DISPLAY=$clock_display xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 }
            /Absolute upper-left Y/ { y = $4 } END { print x, y }'
        return
    done
}

menu=
# shellcheck disable=SC2317  # called by wait_until
menu_open() { menu=$(menu_place); [ -n "$menu" ]; }
# shellcheck disable=SC2317  # called by wait_until
menu_closed() { [ -z "$(menu_place)" ]; }

# The menu's entries, as offsets from its top-left corner (Fusion style, DejaVu Sans).
entry_x=40
declare -A entry_y=([save]=104)

# save_position: Save position from the menu, opened on the dial.
save_position()
{
    local x y mx my
    read -r x y <<<"$(place)"
    fake "abs $((x + 150)) $((y + 160))" "sleep 50" "press right" "sleep 50" "release right"
    kwin_wait 5 menu_open || return 1
    read -r mx my <<<"$menu"
    fake "abs $((mx + entry_x)) $((my + entry_y[save]))" "sleep 50" "press left" "sleep 50" \
        "release left"
    kwin_wait 5 menu_closed
}

# dial_contrast FILE: how much the middle of the dial varies, from 0 (one flat colour: whatever
# covers the dial) up; numerals and hands give the visible dial some.
dial_contrast()
{
    local x y
    read -r x y <<<"$(place)"
    x=$((x + $(field "$clock" w) / 2 - 60))
    y=$((y + $(field "$clock" h) / 2 - 60))
    kwin_screenshot "$x" "$y" 120 120 "$1" || return 1
    convert "$1" -colorspace Gray -format '%[fx:standard_deviation]' info:
}

# --- the checks -----------------------------------------------------------------------------

start_application || die "the stand-in application did not get the keyboard"
start_clock
# KWin puts a layer surface of the bottom layer into its own layer below windows (1; normal
# windows are in 2), the one a keep-below window gets too. The clock without DISPLAY can only be
# a Wayland client; with it, it is one of XWayland's.
if [ "$variant" = layer ]; then
    if [ "$(field "$clock" layer)" = 1 ]; then
        ok "$variant: the clock is a Wayland surface below the windows"
    else
        not_ok "$variant: the clock is a Wayland surface below the windows" \
            "KWin's layer $(field "$clock" layer)"
    fi
elif [ -n "$(DISPLAY=$clock_display xdotool search --onlyvisible --pid "$clock_pid")" ]; then
    ok "$variant: the clock runs through XWayland"
else
    not_ok "$variant: the clock runs through XWayland" "no X11 window of the clock's is shown"
fi
expect_place "at the start, the saved place" 600 300

# Starting takes the keyboard from no one: KWin may hand it over a moment after the window shows.
sleep 1
active=$(active_window)
if [ "$(field "$active" pid)" = "$application_pid" ]; then
    ok "$variant: the application keeps the keyboard when the clock starts"
else
    not_ok "$variant: the application keeps the keyboard when the clock starts" \
        "KWin's active window: $([ "$(field "$active" pid)" = "$clock_pid" ] && echo "the clock" \
            || echo "${active:-none}")"
fi

# A desktop widget: on every virtual desktop, out of the task switcher, taskbar and pager. KWin's
# switcher takes only normal windows and dialogs, so a desktop window is out of it too.
clock=$(window_of "$clock_pid" "$clock_id")
for flag in all_desktops skip_switcher skip_taskbar skip_pager; do
    if [ "$(field "$clock" "$flag")" = 1 ] \
        || { [ "$flag" = skip_switcher ] && [ "$(field "$clock" desktop)" = 1 ]; }; then
        ok "$variant: KWin has the clock $flag"
    elif [ "$flag" = all_desktops ] && [ "$variant" = xwayland ] \
        && [ "$(x11_desktops)" -lt "$(kwin_desktops)" ]; then
        # KWin 6.7 tells X11 of one desktop, whatever it has, and takes no request of an X11
        # window's for a desktop or for all of them: every X11 window stays on the desktop where
        # it was mapped, and the clock can be nothing else there (the layer surface, its default
        # on KWin, is on all of them).
        what="KWin has the clock on the desktop where it started, as every X11 window: it tells"
        what="$what X11 of $(x11_desktops) of its $(kwin_desktops) desktops"
        if on_current_desktop_only "$clock_id"; then
            ok "$variant: $what"
        else
            not_ok "$variant: $what" "KWin's window: $clock"
        fi
    else
        not_ok "$variant: KWin has the clock $flag" "KWin's window: $clock"
    fi
done
stop_application

# A left drag from the dial's centre moves the clock exactly as far as the pointer, with either
# kind of pointer, on the first drag after the start as on later ones.
label=$variant
restart_clock() { stop_clock; start_clock; }
run_drag_cases

# A mouse pushed against the top edge: KWin stops the pointer there and goes on telling the
# motion. Back down by 300, the pointer is 300 below the edge, and so is the clock's grip,
# however far the mouse went beyond. (Through XWayland the X server tells where the pointer is.)
read -r x y <<<"$(place)"
cx=$((x + $(field "$clock" w) / 2)) cy=$((y + $(field "$clock" h) / 2))
fake "abs $cx $cy" "sleep 50" "press left" "sleep 50" "rel 0 -300" "sleep 15" "rel 0 -300" \
    "sleep 15" "rel 0 150" "sleep 15" "rel 0 150" "sleep 100" "release left" "sleep 100"
expect_place "after a drag with a mouse against the top edge and 300 back down" "$x" \
    $((y + 300 - cy))
fake "abs $cx 300" "sleep 50" "press left" "sleep 50" "abs $cx $cy" "sleep 100" "release left" \
    "sleep 100"
expect_place "dragged back from the top edge" "$x" "$y"

# The menu opens where the pointer is. Qt places an X11 menu itself; KWin places a Wayland one
# from the position the clock gives it.
read -r x y <<<"$(place)"
px=$((x + 150)) py=$((y + 160))
fake "abs $px $py" "sleep 50" "press right" "sleep 50" "release right"
if ! kwin_wait 5 menu_open; then
    not_ok "$variant: a right-click opens the menu" "no popup window of the clock in KWin:" \
        "$(kwin_windows)"
else
    read -r mx my <<<"$menu"
    if [ "$mx" -eq "$px" ] && [ "$my" -eq "$py" ]; then
        ok "$variant: the menu opens at the pointer ($px, $py)"
    else
        not_ok "$variant: the menu opens at the pointer" \
            "pointer at ($px, $py), the menu's corner at ($mx, $my)"
    fi
    # Save position records the place where KWin shows the clock.
    fake "abs $((mx + entry_x)) $((my + entry_y[save]))" "sleep 50" "press left" "sleep 50" \
        "release left"
    kwin_wait 5 menu_closed || not_ok "$variant: the menu closes after Save position"
    # shellcheck disable=SC2317  # called by wait_until
    saved() { grep -q "\"x\": $x," "$settings" && grep -q "\"y\": $y," "$settings"; }
    if wait_until 10 saved; then
        ok "$variant: Save position records the place on the screen, ($x, $y)"
    else
        not_ok "$variant: Save position records the place on the screen, ($x, $y)" \
            "$(tr -d '\n' <"$settings")"
    fi
fi

# The About window, from the menu's end (Exit, then About): an ordinary window with a title bar,
# except for a layer surface with Qt 5, where every window of the program is one.
read -r x y <<<"$(place)"
fake "abs $((x + 150)) $((y + 160))" "sleep 50" "press right" "sleep 50" "release right"
if kwin_wait 5 menu_open; then
    fake "sleep 300" "key 103" "sleep 100" "key 103" "sleep 100" "key 28"
    about=
    # A layer surface has no title: then it is the clock's window besides the dial and the menu.
    # shellcheck disable=SC2317  # called by wait_until
    about_shown()
    {
        if [ "$variant" = layer ] && [ "$qt_major" -lt 6 ]; then
            about=$(kwin_windows | grep "^pid=$clock_pid " | grep -v " id=$clock_id " \
                | grep -v " x=$((x + 150)) y=$((y + 160)) " | head -n1)
        else
            about=$(kwin_windows | grep 'caption=О программе$' | head -n1)
        fi
        [ -n "$about" ]
    }
    if ! kwin_wait 10 about_shown; then
        not_ok "$variant: the About window opens" "$(kwin_windows)"
    elif [ "$variant" = layer ] && [ "$qt_major" -lt 6 ]; then
        ok "$variant: the About window opens (a layer surface, as every window with Qt 5)"
    elif [ "$(field "$about" decorated)" = 1 ] && [ "$(field "$about" layer)" = 2 ]; then
        ok "$variant: the About window opens as an ordinary window with a title bar"
    else
        not_ok "$variant: the About window opens as an ordinary window with a title bar" \
            "KWin's window: $about"
    fi
    if [ -n "${ORLUNE_SHOTS:-}" ] && [ -n "$about" ]; then
        sleep 0.5
        kwin_screenshot 0 0 "$kwin_width" "$kwin_height" "$work/about.ppm" || true
    fi
    # Escape closes it, as any dialog.
    fake "key 1"
    # shellcheck disable=SC2317  # called by wait_until
    about_closed() { ! kwin_windows | grep -q " id=$(field "$about" id) "; }
    [ -z "$about" ] || kwin_wait 5 about_closed || not_ok "$variant: Escape closes the About window"
else
    not_ok "$variant: a right-click opens the menu again"
fi

# Started again, the clock stands at the place saved.
saved_x=$(sed -n 's/^ *"x": \(-\?[0-9]*\),*$/\1/p' "$settings")
saved_y=$(sed -n 's/^ *"y": \(-\?[0-9]*\),*$/\1/p' "$settings")
stop_clock
start_clock
expect_place "after a restart, the place saved" "$saved_x" "$saved_y"

# Show Desktop clears the screen of windows, not of the desktop's widgets: KWin raises the
# desktop window or hides the others, and the dial stays in sight either way.
# KWin 6 without a GPU draws with QPainter and gives no pictures; then the check says so.
before=$(dial_contrast "$work/before.ppm") || before=
# Just after the clock started, before its first ticks: the clock answers by rising above the
# desktop window, and nothing it does ends Show Desktop, which KWin ends when a window is
# activated. Watched over two of the clock's ticks.
show_desktop_holds()
{
    show_desktop on || { not_ok "$variant: Show Desktop switches on ($1)"; return 1; }
    local i
    for ((i = 0; i < 10; i++)); do
        if ! showing_desktop; then
            not_ok "$variant: Show Desktop stays on ($1)" \
                "KWin ended it $((i * 200)) ms after it came on; its active window: $(active_window)"
            return 1
        fi
        sleep 0.2
    done
    ok "$variant: Show Desktop stays on ($1)"
}
show_desktop_holds "just after the clock started" || show_desktop on \
    || die "Show Desktop does not switch on"
# The clock may make its surface anew to rise above the desktop window: its only window now.
clock=$(window_of "$clock_pid")
clock_id=$(field "$clock" id)
after=
[ -z "$before" ] || after=$(dial_contrast "$work/after.ppm") || after=
desktop_window=$(kwin_windows | grep 'caption=orlune-test-desktop$' | head -n1)
if [ -z "$after" ]; then
    # KWin 6 drawing with QPainter gives no pictures: then KWin's layers tell, the clock's at
    # least the desktop window's, which Show Desktop raises over every window.
    if [ "$(field "$clock" minimized)" = 0 ] && [ "$(field "$clock" hidden)" = 0 ] \
        && [ "$(field "$clock" layer)" -ge "$(field "$desktop_window" layer)" ]; then
        ok "$variant: with Show Desktop on, the clock is in a layer at least the desktop's (KWin gives no picture)"
    else
        not_ok "$variant: with Show Desktop on, the clock is in a layer at least the desktop's" \
            "KWin's window: $clock" "the desktop window: $desktop_window"
    fi
elif [ "$(field "$clock" minimized)" = 0 ] && [ "$(field "$clock" hidden)" = 0 ] \
    && awk -v c="$after" 'BEGIN { exit !(c > 0.02) }'; then
    ok "$variant: with Show Desktop on, the dial stays in sight"
else
    not_ok "$variant: with Show Desktop on, the dial stays in sight" \
        "the dial's contrast on the screen: $before before, $after with Show Desktop" \
        "KWin's window: $clock"
fi
show_desktop off || not_ok "$variant: Show Desktop switches off"
# The clock goes back below the windows: KWin's layer for it is below the normal windows' again.
# shellcheck disable=SC2317  # called by wait_until
below_again() { clock=$(window_of "$clock_pid"); [ "$variant" = xwayland ] || [ "$(field "$clock" layer)" = 1 ]; }
kwin_wait 5 below_again || not_ok "$variant: after Show Desktop the clock goes back below the windows" \
    "KWin's window: $clock"
clock_id=$(field "$clock" id)

# Again with a clock that has run a while, and that a click has given the keyboard.
read -r x y <<<"$(place)"
fake "abs $((x + 125)) $((y + 125))" "sleep 50" "press left" "sleep 50" "release left"
# shellcheck disable=SC2317  # called by wait_until
clock_active() { [ "$(field "$(active_window)" pid)" = "$clock_pid" ]; }
kwin_wait 5 clock_active || echo "# $variant: KWin did not give the clock the keyboard on a click"
show_desktop_holds "after a click on the clock" || true
show_desktop off || not_ok "$variant: Show Desktop switches off"
kwin_wait 5 below_again || not_ok "$variant: after Show Desktop the clock goes back below the windows" \
    "KWin's window: $clock"
clock_id=$(field "$clock" id)

# A click on the desktop raises the desktop window, and the dial stays on top of it.
if [ -n "$before" ]; then
    fake "abs 100 $((kwin_height - 100))" "sleep 50" "press left" "sleep 50" "release left" \
        "sleep 300"
    clicked=$(dial_contrast "$work/clicked.ppm") || clicked=
    if awk -v c="${clicked:-0}" 'BEGIN { exit !(c > 0.02) }'; then
        ok "$variant: after a click on the desktop, the dial stays in sight"
    else
        not_ok "$variant: after a click on the desktop, the dial stays in sight" \
            "the dial's contrast on the screen: $before before, ${clicked:-none} after the click"
    fi
fi
stop_clock

if [ -n "${ORLUNE_SHOTS:-}" ]; then
    mkdir -p "$ORLUNE_SHOTS"
    for shot in about before after clicked; do
        [ ! -s "$work/$shot.ppm" ] \
            || convert "$work/$shot.ppm" "$ORLUNE_SHOTS/kwin-$variant-$shot.png"
    done
fi
summary
