#!/usr/bin/env bash
# The clock on a real X server with two monitors (Xorg's dummy driver, driven with xrandr): its
# default place on the primary monitor, a monitor that goes and comes back, and the desktop's
# scale at 100 %, 150 % and 200 %, also with one monitor at 200 % beside one at 100 %. Checks
# what the X server has: the window's size in device pixels, its shape, its pixels, its menu.
#
# usage: monitors.sh path/to/orlune
# Needs Xorg with the dummy driver (run as root), xrandr, xrdb, xdotool, xwininfo and import.
# Ends with 77 (skipped) when Xorg can't run here, unless CI=true.
set -euo pipefail

binary=${1:?usage: monitors.sh path/to/orlune}
binary=$(realpath "$binary")
work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-monitors.XXXXXX")
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=../xvfb_lib.sh
source "$here/../xvfb_lib.sh"
# shellcheck source=xorg_dummy_lib.sh
source "$here/xorg_dummy_lib.sh"
clock_pid=
# shellcheck disable=SC2016  # looked up on exit: the clock goes before the X server
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')

# Outside CI a machine without Xorg or root can't run this; in CI it must.
for tool in Xorg xrandr xrdb xdotool xwininfo import convert identify; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing (tools/install-deps.sh)"
done
[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] \
    || skip_or_fail "Xorg's dummy driver is missing (xserver-xorg-video-dummy)"
start_xorg_dummy || skip_or_fail "Xorg with the dummy driver did not start" \
    "$(tail -n 20 "$work/xorg.log" 2>/dev/null)"

settings=$HOME/.config/Orlune/clkn.json
gold='\u0417\u043e\u043b\u043e\u0442\u044b\u0435_\u0447\u0430\u0441\u044b.png'

# --- the clock ------------------------------------------------------------------------------

clock_window=

# start_clock [VARIABLE=VALUE...]: the clock with these variables, on the current desktop.
start_clock()
{
    env "$@" "$binary" >"$work/clock.log" 2>&1 &
    clock_pid=$!
    # shellcheck disable=SC2317  # called by wait_until
    find_clock()
    {
        clock_window=$(xdotool search --onlyvisible --pid "$clock_pid" --name '^Orlune$' \
            2>/dev/null | head -n1)
        [ -n "$clock_window" ]
    }
    wait_until 10 find_clock || die "the clock window did not appear" "$(cat "$work/clock.log")"
}

stop_clock()
{
    kill "$clock_pid"
    wait "$clock_pid" 2>/dev/null || true
    clock_pid=
}

# "X Y WIDTH HEIGHT" of the clock on the X server, in device pixels.
geometry()
{
    xwininfo -id "$clock_window" | awk '/Absolute upper-left X/ {x = $4}
        /Absolute upper-left Y/ {y = $4} /Width:/ {w = $2} /Height:/ {h = $2}
        END {print x, y, w, h}'
}

# expect_geometry WHAT "X Y WIDTH HEIGHT"
expect_geometry()
{
    local what=$1 expected=$2
    # shellcheck disable=SC2317  # called by wait_until
    at_place() { [ "$(geometry)" = "$expected" ]; }
    if wait_until 10 at_place; then
        ok "$what"
    else
        not_ok "$what" "expected $expected (x y width height), the X server has $(geometry)" \
            "$(sed 's/^/clock: /' "$work/clock.log")"
    fi
}

# expect_saved WHAT X Y: the settings file holds that saved place.
expect_saved()
{
    local what=$1 expected="\"x\": $2,
  \"y\": $3,"
    if grep -qzF -- "$expected" "$settings"; then
        ok "$what"
    else
        not_ok "$what" "expected x $2 and y $3 in $settings:" "$(cat "$settings")"
    fi
}

# The window's shape comes to cover the whole dial: its extents reach within a few pixels of
# every edge (a shape left at another scale covers a quarter of the window, or spills over it).
# After a change of scale the toolkit resizes the window first, and the clock cuts the new shape
# a moment later; in between the window has the old shape, then for a few milliseconds none.
expect_whole_shape()
{
    local what=$1 x y width height extents
    # shellcheck disable=SC2317  # called by wait_until
    whole_shape()
    {
        read -r x y width height <<<"$(geometry)"
        extents=$(xwininfo -shape -id "$clock_window" | sed -n 's/.*Window shape extents: *//p')
        local sw sh sx sy
        IFS='x+' read -r sw sh sx sy <<<"$extents"
        [ -n "$sw" ] && [ "$sx" -le 8 ] && [ "$sy" -le 8 ] && [ "$sw" -le "$width" ] \
            && [ "$sh" -le "$height" ] && [ $((sx + sw)) -ge $((width - 8)) ] \
            && [ $((sy + sh)) -ge $((height - 8)) ]
    }
    if wait_until 10 whole_shape; then
        ok "$what"
    else
        not_ok "$what" "window ${width}x${height}, shape extents ${extents:-none}"
    fi
}

# pixel X Y: "R G B" of the screen at a device pixel.
pixel()
{
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null \
        | sed -n '2s/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

# The dial's face shows on its right half too, where a shape left at 100 % cuts a 200 % dial
# off: of three spots between the centre and the rim at least two show the light face (the
# hands are dark and can cover one).
expect_face_on_right_half()
{
    local what=$1 x y width height light=0 spot r g b seen=()
    read -r x y width height <<<"$(geometry)"
    for spot in "75 75" "85 50" "75 25"; do
        read -r px py <<<"$spot"
        read -r r g b <<<"$(pixel $((x + width * px / 100)) $((y + height * py / 100)))"
        seen+=("($px %, $py %): $r $g $b")
        [ "${r:-0}" -ge 180 ] && [ "${g:-0}" -ge 180 ] && [ "${b:-0}" -ge 150 ] \
            && light=$((light + 1))
    done
    if [ "$light" -ge 2 ]; then
        ok "$what"
    else
        not_ok "$what" "${seen[@]}"
    fi
}

# dial_picture NAME: the dial as the screen shows it, in $work/NAME.png, with the middle, where the
# hands turn, blacked out: what is left is the face and its rim, drawn for one scale or another.
dial_picture()
{
    local x y width height r
    read -r x y width height <<<"$(geometry)"
    # Past the longest hand (110 pixels at 100 %) and its pen.
    r=$((width * 115 / 250))
    import -window root -crop "${width}x$height+$x+$y" "$work/$1-whole.png"
    convert "$work/$1-whole.png" +repage -fill black \
        -draw "circle $((width / 2)),$((height / 2)) $((width / 2 + r)),$((height / 2))" \
        "$work/$1.png"
}

# expect_alike WHAT NAME REFERENCE: the dial's picture NAME looks like REFERENCE, a clock started
# at that scale, but for a few pixels; a face made for another scale and stretched differs in a
# fifth of them or more.
expect_alike()
{
    local what=$1 differ size
    differ=$(pixels_differ "$work/$2.png" "$work/$3.png" 2%)
    size=$(identify -format '%w*%h' "$work/$3.png")
    if [[ $differ =~ ^[0-9]+$ ]] && [ "$differ" -le $((size / 200)) ]; then
        ok "$what ($differ pixels differ)"
    else
        not_ok "$what" "${differ:-?} pixels differ from a clock started there" \
            "pictures: $2.png and $3.png in $work (kept with ORLUNE_KEEP_WORK=1)"
    fi
}

menu_open()
{
    local window
    for window in $(xdotool search --onlyvisible --pid "$clock_pid" --classname '^orlune$' \
        2>/dev/null); do
        [ "$window" != "$clock_window" ] \
            && xwininfo -id "$window" | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
menu_closed() { ! menu_open; }

# menu_keys WHAT X% Y% KEY...: right-click the dial at that spot of the window, press the keys
# and wait for the menu to close.
menu_keys()
{
    local what=$1 x y width height
    read -r x y width height <<<"$(geometry)"
    xdotool mousemove $((x + width * $2 / 100)) $((y + height * $3 / 100)) click 3
    shift 3
    if ! wait_until 10 menu_open; then
        not_ok "$what: a right click on the dial opens the menu"
        return
    fi
    xdotool key --delay 30 "$@"
    wait_until 10 menu_closed || not_ok "$what: the menu closes after $*"
}

# Entries from the top: Return to place 4, Save position 5.
return_to_place() { menu_keys "Return to place" "$1" "$2" Down Down Down Down Return; }
# Save position writes the settings file anew (a new file renamed over the old one) just after
# its menu has closed; nothing may stop the clock or read the file before that.
save_position()
{
    local before
    before=$(stat -c %i "$settings" 2>/dev/null || echo none)
    menu_keys "Save position" "$1" "$2" Down Down Down Down Down Return
    # shellcheck disable=SC2317  # called by wait_until
    settings_written() { [ "$(stat -c %i "$settings" 2>/dev/null || echo none)" != "$before" ]; }
    wait_until 10 settings_written || not_ok "Save position: the settings file was not written"
}

# drag DX DY: the left button held on the dial's centre while the pointer moves by (DX, DY)
# device pixels.
drag()
{
    local x y width height cx cy step
    read -r x y width height <<<"$(geometry)"
    cx=$((x + width / 2))
    cy=$((y + height / 2))
    xdotool mousemove "$cx" "$cy" mousedown 1
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((cx + $1 * step / 8)) $((cy + $2 * step / 8))
        sleep 0.05
    done
    xdotool mouseup 1
}

# settings_at X Y: a settings file with the large gold face saved at (X, Y).
settings_at()
{
    mkdir -p "$(dirname "$settings")"
    printf '{\n  "cifer": "%s",\n  "x": %d,\n  "y": %d,\n  "size": "b",\n  "auto": "off"\n}' \
        "$gold" "$1" "$2" >"$settings"
}

# --- two monitors at 100 % ------------------------------------------------------------------

# The primary on the right at +1920+0, the other lower on the left at +0+600.
monitors DUMMY0:+1920+0:primary DUMMY1:+0+600
start_clock
expect_geometry "a first start puts the dial near the primary monitor's top right corner" \
    "3330 10 250 250"
expect_saved "the first start writes that default place" 3330 10
expect_whole_shape "the dial's shape at 100 %"
stop_clock

# The saved place lies on the primary monitor, which goes away and comes back.
settings_at 2500 100
start_clock
expect_geometry "the clock starts at its saved place" "2500 100 250 250"
monitors DUMMY1:+0+0:primary
expect_geometry "with its monitor gone the clock moves to the default place on the other" \
    "1410 10 250 250"
expect_saved "the move leaves the saved place in the file" 2500 100
monitors DUMMY0:+1920+0:primary DUMMY1:+0+600
expect_geometry "with the monitor back the clock returns to its saved place" "2500 100 250 250"

monitors DUMMY1:+0+0:primary
expect_geometry "the monitor gone once more: the default place again" "1410 10 250 250"
drag -300 700
expect_geometry "the user drags the clock on the remaining monitor" "1110 710 250 250"
monitors DUMMY0:+1920+0:primary DUMMY1:+0+600
# Nothing to wait for: the clock must not move. A second is ample for the toolkit to see the
# new layout.
sleep 1
expect_geometry "with the monitor back a clock the user moved stays where it was put" \
    "1110 710 250 250"
return_to_place 50 75
expect_geometry "Return to place goes to the saved place on the returned monitor" \
    "2500 100 250 250"
stop_clock

# --- one scale for the desktop: 200 % and 150 % (Xft.dpi) -----------------------------------

for entry in "200:192:500" "150:144:375"; do
    IFS=: read -r percent dpi side <<<"$entry"
    echo "Xft.dpi: $dpi" | xrdb -merge
    rm -f "$settings"
    start_clock
    # The primary monitor is 1920/scale logical pixels wide; its device origin stays +1920+0.
    x=$((1920 + (1920 * 100 / percent - 510) * percent / 100))
    y=$((10 * percent / 100))
    expect_geometry "at $percent % the dial is ${side}x$side device pixels at the default place" \
        "$x $y $side $side"
    expect_saved "at $percent % the default place is written in logical pixels" \
        $((1920 + 1920 * 100 / percent - 510)) 10
    expect_whole_shape "the dial's shape at $percent %"
    expect_face_on_right_half "the whole dial shows at $percent %"
    if [ "$percent" = 200 ]; then
        import -window root -crop "${side}x${side}+$x+$y" "$work/dial-200.png" 2>/dev/null || true
    fi

    # Drag by whole logical pixels, save, restart: the clock comes back to the same device pixel.
    drag $((100 * percent / 100)) $((60 * percent / 100))
    moved=$(geometry)
    save_position 70 60
    expect_saved "Save position at $percent % writes the logical place" \
        $((1920 + 1920 * 100 / percent - 510 + 100)) 70
    stop_clock
    start_clock
    expect_geometry "at $percent % a restart shows the dial where it was saved" "$moved"
    stop_clock
    xrdb -remove
done

# --- a 200 % monitor beside a 100 % one (QT_SCREEN_SCALE_FACTORS) ---------------------------

mixed=("QT_SCREEN_SCALE_FACTORS=DUMMY0=2;DUMMY1=1")
settings_at 100 700
start_clock "${mixed[@]}"
expect_geometry "on the 100 % monitor the dial is 250x250" "100 700 250 250"
import -window root -crop "250x250+100+700" "$work/dial-100.png" 2>/dev/null || true
dial_picture started-at-100
# Onto the 200 % monitor: logical (100, 700) -> (1900, 100) is the pointer's device (3700, 100)
drag 2000 -500
read -r x y width height <<<"$(geometry)"
if [ "$width $height" = "500 500" ] && [ "$x" -ge 1920 ]; then
    ok "dragged onto the 200 % monitor the dial is 500x500"
else
    not_ok "dragged onto the 200 % monitor the dial is 500x500" "the X server has $x $y $width $height"
fi
expect_whole_shape "the dial's shape on the 200 % monitor"
expect_face_on_right_half "the whole dial shows on the 200 % monitor"
failed_before=$failed
menu_keys "at 200 %, the lower right part of the dial" 80 80 Escape
[ "$failed" -eq "$failed_before" ] && ok "at 200 % a right click on the dial's lower right part opens the menu"
# As sharp there as a clock started there, and back on the 100 % monitor as one started there.
dial_picture dragged-to-200
on_200=$(geometry)
save_position 70 60
stop_clock
start_clock "${mixed[@]}"
expect_geometry "a clock started where the drag put it is 500x500" "$on_200"
dial_picture started-at-200
expect_alike "dragged onto the 200 % monitor the face is the one made for 200 %" dragged-to-200 \
    started-at-200

monitors DUMMY1:+0+0:primary
expect_geometry "the 200 % monitor gone, the dial is 250x250 at the default place" \
    "1410 10 250 250"
expect_whole_shape "the dial's shape after its 200 % monitor went"
expect_face_on_right_half "the whole dial shows after its 200 % monitor went"
dial_picture moved-to-100
expect_alike "its 200 % monitor gone, the face is the one made for 100 %" moved-to-100 \
    started-at-100
stop_clock
monitors DUMMY0:+1920+0:primary DUMMY1:+0+600

# Started on the 200 % monitor, where Save position left it, and dragged back onto the other.
start_clock "${mixed[@]}"
expect_geometry "at its saved place on the 200 % monitor" "$on_200"
drag -2000 500
read -r x y width height <<<"$(geometry)"
if [ "$width $height" = "250 250" ] && [ $((x + width)) -le 1920 ]; then
    ok "dragged back onto the 100 % monitor the dial is 250x250"
    expect_whole_shape "the dial's shape back on the 100 % monitor"
    dial_picture dragged-back-to-100
    expect_alike "dragged back onto the 100 % monitor the face is the one made for 100 %" \
        dragged-back-to-100 started-at-100
else
    not_ok "dragged back onto the 100 % monitor the dial is 250x250" \
        "the X server has $x $y $width $height"
fi
stop_clock

# From 150 % to 200 %: the same sharp picture and the same shape in logical pixels, which the
# toolkit would not apply again although the native shape was cut at 150 %.
# Low on the 150 % monitor, so that the place is on no monitor once that one is gone.
settings_at 100 1100
start_clock "QT_SCREEN_SCALE_FACTORS=DUMMY0=2;DUMMY1=1.5"
expect_geometry "on a 150 % monitor the dial is 375x375" "150 1350 375 375"
monitors DUMMY0:+0+0:primary
expect_geometry "the 150 % monitor gone, the dial is 500x500 at the default place" \
    "900 20 500 500"
expect_whole_shape "the dial's shape after a move from 150 % to 200 %"
stop_clock
monitors DUMMY0:+1920+0:primary DUMMY1:+0+600

if [ -n "${ORLUNE_SHOTS:-}" ]; then
    mkdir -p "$ORLUNE_SHOTS"
    cp "$work"/dial-*.png "$ORLUNE_SHOTS"/ 2>/dev/null || true
fi
summary
