#!/usr/bin/env bash
# Takes the README's picture: the clock on a calm desktop with its menu open beside it, on a
# private Xvfb with a throwaway HOME, cropped to the clock and the menu. With a scale above 100
# the desktop is scaled as GNOME and Xfce do it (Xft.dpi): `200 docs/screenshot-200.png` shows
# the sharp 200 % dial.
#
# usage: take-screenshot.sh path/to/orlune [output.png [SCALE]]
#        (default docs/screenshot.png at 100 %)
# Needs Xvfb, xdotool, xprop, xrdb and imagemagick (convert, display, import).
set -euo pipefail

binary=${1:?usage: take-screenshot.sh path/to/orlune [output.png]}
output=${2:-docs/screenshot.png}
scale=${3:-100}
[ -x "$binary" ] || { echo "take-screenshot: $binary is not an executable" >&2; exit 1; }
binary=$(realpath "$binary")
for tool in Xvfb xdotool xprop xrdb convert display import; do
    command -v "$tool" >/dev/null || { echo "take-screenshot: $tool is missing" >&2; exit 1; }
done

width=$((1280 * scale / 100))
height=$((800 * scale / 100))
margin=$((36 * scale / 100))
work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-shot.XXXXXX")
# shellcheck source=../tests/xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb_lib.sh"
clock_pid=
# Registered before the X server's kill, so that the clock goes first; looked up on exit.
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')

fail()
{
    echo "take-screenshot: $*" >&2
    exit 1
}

start_xvfb "$width" "$height" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
[ "$scale" = 100 ] || echo "Xft.dpi: $((96 * scale / 100))" | xrdb -merge
mkdir -p "$HOME/.config/Orlune"

# A soft evening-sky gradient for the desktop.
convert -size "${width}x${height}" -depth 8 gradient:'#6f93b8-#2e4a66' "$work/desktop.png"
# ImageMagick 6 exits with 1 here even when it has set the background.
display -window root "$work/desktop.png" || true

# The gold clock, large, placed so that its menu has room to its right and below.
clock_x=420
clock_y=180
printf '{\n  "cifer": "%s",\n  "x": %d,\n  "y": %d,\n  "size": "b",\n  "auto": "off"\n}' \
    'Золотые_часы.png' "$clock_x" "$clock_y" >"$HOME/.config/Orlune/clkn.json"

"$binary" >"$work/clock.log" 2>&1 &
clock_pid=$!
clock_window=
find_clock()
{
    clock_window=$(xdotool search --onlyvisible --pid "$clock_pid" --name '^Orlune$' \
        2>/dev/null | head -n1)
    [ -n "$clock_window" ]
}
wait_until 10 find_clock || fail "the clock did not appear: $(cat "$work/clock.log")"

geometry()
{
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}

menu_windows()
{
    local window
    for window in $(xdotool search --onlyvisible --pid "$clock_pid" --classname '^orlune$' \
        2>/dev/null); do
        if xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null \
            | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU; then
            echo "$window"
        fi
    done
}
menu_open() { [ -n "$(menu_windows)" ]; }

# Right-click near the right rim so the menu opens beside the dial and hides little of it, then
# light up "Square clock" as a person choosing a face would.
read -r cx cy cw ch <<<"$(geometry "$clock_window")"
xdotool mousemove $((cx + cw * 7 / 8)) $((cy + ch * 2 / 5)) click 3
wait_until 5 menu_open || fail "the menu did not open"
xdotool key Down Down
# Let the highlight and the next tick of the second hand paint.
sleep 0.5

# The crop: the clock and every open menu, with a margin, kept inside the screen.
left=$cx top=$cy right=$((cx + cw)) bottom=$((cy + ch))
for window in $(menu_windows); do
    read -r x y w h <<<"$(geometry "$window")"
    left=$((x < left ? x : left))
    top=$((y < top ? y : top))
    right=$((x + w > right ? x + w : right))
    bottom=$((y + h > bottom ? y + h : bottom))
done
left=$((left - margin > 0 ? left - margin : 0))
top=$((top - margin > 0 ? top - margin : 0))
right=$((right + margin < width ? right + margin : width))
bottom=$((bottom + margin < height ? bottom + margin : height))

import -window root "$work/root.png"
mkdir -p "$(dirname "$output")"
convert "$work/root.png" -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
    -strip "$output"
echo "Screenshot: $(realpath "$output") ($((right - left))x$((bottom - top)))"
