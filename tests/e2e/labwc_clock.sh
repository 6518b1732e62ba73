#!/usr/bin/env bash
# Runs the built clock in a headless labwc, as a person on a labwc desktop would: looks at the
# screen with grim, drags and right-clicks the dial with a virtual pointer, picks menu entries
# with the pointer and reads the settings file, with the clock as a layer surface (WAYLAND_DISPLAY
# set, DISPLAY unset).
#
# usage: labwc_clock.sh [--xwayland] path/to/orlune path/to/virtual_pointer
# Exits 77 (skipped) when labwc can't start, except under CI, where that is a failure.
# --xwayland runs every check a second time through labwc's XWayland (QT_QPA_PLATFORM=xcb). That
# round fails on labwc 0.8.3 and is left out of ctest: once the pointer has left an X11 window and
# come back, the window often gets no button press at all (an EnterNotify, then nothing). A plain
# xev window does the same, without the clock. The test parks the pointer after each drag and
# comes back, so after a drag the menu doesn't open.
set -euo pipefail

with_xwayland=false
if [ "${1:-}" = --xwayland ]; then
    with_xwayland=true
    shift
fi
usage="usage: labwc_clock.sh [--xwayland] path/to/orlune path/to/virtual_pointer"
binary=$(realpath "${1:?$usage}")
pointer_tool=$(realpath "${2:?$usage}")
faces=$(dirname "$binary")/../share/orlune

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-labwc.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
# shellcheck source=screen_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/screen_lib.sh"
# shellcheck source=../drag_cases.sh
source "$(dirname "${BASH_SOURCE[0]}")/../drag_cases.sh"
clock_pid=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')

for tool in labwc wlr-randr grim convert wtype; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
done

# --- the compositor -------------------------------------------------------------------------

width=1280
height=800
config=$work/labwc
mkdir -p "$config"
# No rules of our own: the clock meets labwc's default mouse and key bindings, as on a fresh
# desktop. labwc runs autostart once it is up, with the environment its clients get: it tells
# the Wayland socket and the X display of its XWayland.
printf '<?xml version="1.0"?>\n<labwc_config></labwc_config>\n' >"$config/rc.xml"
cat >"$config/autostart" <<AUTOSTART
echo "\$WAYLAND_DISPLAY \${DISPLAY:-}" >"$work/labwc-env.new"
mv "$work/labwc-env.new" "$work/labwc-env"
AUTOSTART
labwc_runtime=$work/labwc-runtime
mkdir -m 700 "$labwc_runtime"
# XWayland puts its socket into /tmp/.X11-unix, which a fresh system (a chroot) may not have.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || true
env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$labwc_runtime" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
    labwc -C "$config" -d >"$work/labwc.log" 2>&1 &
labwc_pid=$!
on_exit+=("kill $labwc_pid 2>/dev/null")
# shellcheck disable=SC2317  # called by wait_until
labwc_ready() { [ -s "$work/labwc-env" ]; }
wait_until 10 labwc_ready \
    || skip_or_fail "labwc did not start" "$(grep -v DEBUG "$work/labwc.log" | tail -n 20)"
read -r wayland_socket labwc_display <"$work/labwc-env"
export XDG_RUNTIME_DIR=$labwc_runtime WAYLAND_DISPLAY=$labwc_runtime/$wayland_socket
# A headless output is 1280x720; the dial goes down to y 750.
wlr-randr --output HEADLESS-1 --custom-mode "${width}x$height" >"$work/randr.log" 2>&1 \
    || skip_or_fail "labwc's output can't be set to ${width}x$height" "$(cat "$work/randr.log")"
# shellcheck disable=SC2317  # called by wait_until
output_set() { [ "$(grim - 2>/dev/null | identify -format '%wx%h' - 2>/dev/null)" = "${width}x$height" ]; }
wait_until 10 output_set || skip_or_fail "grim can't read labwc's screen at ${width}x$height"
echo "# $(labwc --version 2>/dev/null | head -n1)"

export HOME=$work/home LANG=C.UTF-8
unset DISPLAY LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE SNAP SNAP_USER_DATA XDG_CONFIG_HOME \
    QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP SESSION_MANAGER \
    QT_WAYLAND_SHELL_INTEGRATION QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
settings=$HOME/.config/Orlune/clkn.json

# --- looking and pointing -------------------------------------------------------------------

mkdir -p "$work/shots"
# ORLUNE_SHOTS=DIR keeps the screenshots and labwc's log, also of a run that failed.
if [ -n "${ORLUNE_SHOTS:-}" ]; then
    # shellcheck disable=SC2016
    on_exit+=('mkdir -p "$ORLUNE_SHOTS" && cp "$work"/shots/*.png "$work"/*.log "$ORLUNE_SHOTS"/')
fi
# What labwc shows where no window is: its clear colour.
background=$(grim - | convert - -format '%[pixel:p{0,0}]' info:)
label=

# screenshot WHAT: writes the next numbered screenshot and prints its path. Runs in a subshell,
# so the number comes from the folder.
screenshot()
{
    local file
    file=$work/shots/$(printf '%03d' "$(find "$work/shots" -name '*.png' | wc -l)")-$label-$1.png
    grim "$file"
    echo "$file"
}

# box IMAGE [CROP]: "X Y W H" of what differs from the background, in the image's coordinates.
# labwc draws the pointer into its screenshots; the last row and column, where it is parked,
# don't count.
box()
{
    local crop=(-crop "$((width - 1))x$((height - 1))+0+0" +repage)
    [ -n "${2:-}" ] && crop+=(-crop "$2" +repage)
    convert "$1" "${crop[@]}" -bordercolor "$background" -border 1 -fuzz 3% \
        -format '%@\n' info: 2>/dev/null \
        | sed -E 's/^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$/\3 \4 \1 \2/'
}

# Where the dial's opaque part lies inside the large gold picture.
read -r face_x face_y face_w face_h < <(convert "$faces/Золотые_часы.png" -background \
    "$background" -flatten -fuzz 3% -format '%@\n' info: \
    | sed -E 's/^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$/\3 \4 \1 \2/')

# dial_place: "X Y" of the clock window, from where its dial is on the screen (empty if none).
dial_place()
{
    local x y w h
    read -r x y w h < <(box "$(screenshot "${1:-dial}")") || return 0
    [ "${w:-0}" -eq "$face_w" ] && [ "${h:-0}" -eq "$face_h" ] || return 0
    echo "$((x - 1 - face_x)) $((y - 1 - face_y))"
}

pointer() { "$pointer_tool" "$width" "$height" "$@"; }
# Out of the pictures: only the tip of the arrow is on the screen there.
park() { pointer move $((width - 1)) $((height - 1)); }
after_drag() { park; }
# Each run of the pointer tool brings a pointer device of its own and takes it away at its end.
# One more stays for the whole run, as a mouse that is plugged in all along: the seat never goes
# without a pointer between two runs. (Its device is made with its first command.)
"$pointer_tool" "$width" "$height" move $((width - 1)) $((height - 1)) wait 3600000 &
on_exit+=("kill $! 2>/dev/null")

# drag_in STEPS PAUSE FROM-X FROM-Y DX DY: a left drag in STEPS equal steps, PAUSE ms apart.
drag_in()
{
    local steps=$1 pause=$2 x=$3 y=$4 dx=$5 dy=$6 i moves=()
    for ((i = 1; i <= steps; i++)); do
        moves+=(move $((x + dx * i / steps)) $((y + dy * i / steps)) wait "$pause")
    done
    pointer move "$x" "$y" wait 100 press left wait 100 "${moves[@]}" wait 150 release left \
        wait 150
    park
}

# The menu's width and its entries, as offsets from its top-left corner (Fusion style, DejaVu
# Sans).
menu_w=168
entry_x=40
declare -A entry_y=([return]=82 [save]=104)

# Whether anything besides the dial is on the screen.
menu_shown() { [ -z "$(dial_place menu)" ] && [ -n "$(box "$(screenshot menu)")" ]; }
menu_gone() { [ -n "$(dial_place menu)" ]; }

# open_menu X Y: right-clicks there and waits for a menu; sets menu_x, menu_y to its corner, or
# to -1 when no menu shows. The menu lies partly right of the dial: that part gives its top and
# its right edge, and the menu's width its left edge.
open_menu()
{
    local x=$1 y=$2 file rx ry rw _
    menu_x=-1
    menu_y=-1
    pointer move "$x" "$y" wait 50 press right wait 50 release right
    wait_until 10 menu_shown || return 0
    file=$(screenshot menu)
    read -r rx ry rw _ < <(box "$file" "$((width - dial_right - 2))x${height}+$((dial_right + 2))+0") || true
    menu_x=$((dial_right + 2 + ${rx:-0} - 1 + ${rw:-0} - menu_w))
    menu_y=$((${ry:-0} - 1))
}

# choose ENTRY: picks the entry of the open menu and waits until the menu has gone. A layer
# surface's menu is clicked. Through XWayland a click on an entry picks another one or none
# (Return to place opened the About window), although labwc and XWayland hand the click to the
# menu's window at the entry's place; the keys choose there, as labwc gives every X11 window the
# keyboard when it maps it.
declare -A entry_index=([return]=4 [save]=5)
choose()
{
    if [ "$variant" = xwayland ]; then
        local keys=() i keyboard
        for ((i = 0; i < entry_index[$1]; i++)); do keys+=(-k Down -s 100); done
        wtype -s 300 "${keys[@]}" -k Return -s 15000 >/dev/null 2>&1 &
        keyboard=$!
        wait_until 10 menu_gone || true
        end_key "$keyboard"
        return
    fi
    pointer move $((menu_x + entry_x)) $((menu_y + entry_y[$1])) wait 50 press left wait 50 \
        release left wait 50
    park
    wait_until 10 menu_gone || true
}

# --- the clock ------------------------------------------------------------------------------

variant=
# start_clock: the clock, until its dial is in sight; at another scale than 1 (variant scale),
# until it has said how it runs and has its settings file.
start_clock()
{
    if [ "$variant" = xwayland ]; then
        QT_QPA_PLATFORM=xcb DISPLAY=$labwc_display "$binary" >"$work/clock.log" 2>&1 &
    else
        "$binary" >"$work/clock.log" 2>&1 &
    fi
    clock_pid=$!
    if [ "$variant" = scale ]; then
        # shellcheck disable=SC2317  # called by wait_until
        started() { grep -q '^Orlune: on ' "$work/clock.log" && [ -s "$settings" ]; }
        wait_until 10 started || die "$label: the clock did not start" "$(cat "$work/clock.log")"
        return
    fi
    # shellcheck disable=SC2317  # called by wait_until
    shown() { [ -n "$(dial_place start)" ]; }
    wait_until 10 shown || die "$label: the dial did not appear" \
        "screen: $(find "$work/shots" -name '*.png' | sort | tail -n1)"
}

# expect_menu WHEN X Y: a right-click on the dial of the clock at (X, Y) opens the menu at the
# pointer. It clicks in the upper right of the dial, so that the menu fits below the pointer
# wherever the clock stands here. Fails, leaving no menu open, when none shows or one shows
# elsewhere.
expect_menu()
{
    local when=$1 x=$2 y=$3
    local px=$((x + face_x + face_w / 2 + 20)) py=$((y + face_y + 40)) keyboard
    dial_right=$((x + face_x + face_w))
    open_menu "$px" "$py"
    if [ "$menu_x" -eq "$px" ] && [ "$menu_y" -eq "$py" ]; then
        ok "$label: $when, the menu opens at the pointer ($px, $py)"
        return 0
    fi
    if [ "$menu_x" -eq -1 ]; then
        not_ok "$label: $when, the menu opens at the pointer" "no menu on the screen" \
            "screen: $(find "$work/shots" -name '*.png' | sort | tail -n1)"
    else
        not_ok "$label: $when, the menu opens at the pointer" \
            "pointer at ($px, $py), menu's corner at ($menu_x, $menu_y)"
        keyboard=$(key Escape)
        wait_until 10 menu_gone || true
        end_key "$keyboard"
    fi
    return 1
}

# no_menu_after_key: whether the menu key leaves the screen as it was for two seconds.
no_menu_after_key()
{
    local keyboard shown=no
    keyboard=$(key Menu)
    for _ in 1 2 3 4; do
        sleep 0.5
        if menu_shown; then
            shown=yes
            break
        fi
    done
    end_key "$keyboard"
    [ "$shown" = yes ] || return 0
    keyboard=$(key Escape)
    wait_until 10 menu_gone || true
    end_key "$keyboard"
    return 1
}

# save_position: Save position from the menu, opened on the dial.
save_position()
{
    local x y
    read -r x y <<<"$(place)"
    [ -n "$x" ] || return 1
    dial_right=$((x + face_x + face_w))
    open_menu $((x + face_x + face_w / 2 + 20)) $((y + face_y + 40))
    [ "$menu_x" -ne -1 ] || return 1
    choose save
}

restart_clock() { stop_clock; start_clock; }

run_case()
{
    variant=$1
    label=$variant
    park
    rm -rf "$HOME"
    mkdir -p "$(dirname "$settings")"
    printf '{\n  "cifer": "%s",\n  "x": 600,\n  "y": 300,\n  "size": "b",\n  "auto": "off"\n}' \
        'Золотые_часы.png' >"$settings"

    start_clock
    expect_place "at the start, the saved place" 600 300

    # The clock takes no keyboard when it starts: the menu key reaches it only after a click. A
    # layer surface says so to labwc; an X11 window can't, as labwc 0.8 gives the keyboard to
    # every X11 window that it maps, whatever the window's hints ask. There it is only noted.
    # After a click the same key opens the menu: keys do reach the clock in this run.
    if [ "$variant" = layer ]; then
        if no_menu_after_key; then
            ok "$label: the clock takes no keyboard at start"
        else
            not_ok "$label: the clock takes no keyboard at start" "the menu key opened its menu"
        fi
        pointer move $((600 + face_x + face_w / 2)) $((300 + face_y + face_h / 2)) wait 50 \
            press left wait 50 release left
        menu_key_opens_menu "a click, where it had none at start" menu_shown menu_gone
        park
    elif no_menu_after_key; then
        echo "# $label: labwc left the keyboard where it was when the clock started"
    else
        echo "# $label: labwc gave the clock the keyboard when it mapped it: the menu key opened" \
            "the menu"
    fi

    # Every kind of drag ends exactly where the pointer went, on the first drag after the start
    # as on later ones. The table's drags end where they began.
    if [ "$variant" = layer ]; then
        run_drag_cases
    fi

    # The menu before and after drags: a right-click after a drag opened nothing through
    # XWayland once. Return to place, with nothing saved yet but the place at the start, keeps
    # the clock there.
    expect_menu "before a drag" 600 300 && choose return

    # Thirty small steps, then three big ones without a pause: each drag ends exactly where the
    # pointer went.
    local cx=$((600 + face_x + face_w / 2)) cy=$((300 + face_y + face_h / 2))
    drag_in 30 15 "$cx" "$cy" -300 200
    expect_place "after a drag by (-300, 200) in 30 steps" 300 500
    if expect_menu "after a drag" 300 500; then
        choose save
        if grep -q '"x": 300,' "$settings" && grep -q '"y": 500,' "$settings"; then
            ok "$label: Save position records (300, 500)"
        else
            not_ok "$label: Save position records (300, 500)" "$(cat "$settings")"
        fi
    fi
    drag_in 3 0 $((cx - 300)) $((cy + 200)) 300 -200
    expect_place "after a fast drag back by (300, -200)" 600 300
    expect_menu "after a second drag" 600 300 && choose return
    expect_place "after Return to place" 300 500

    # A mouse pushed against the top edge: labwc stops the pointer there and goes on telling the
    # motion. Back down by 400, the pointer is 400 below the edge, and so is the clock's grip,
    # however far the mouse went beyond.
    cx=$((300 + face_x + face_w / 2)) cy=$((500 + face_y + face_h / 2))
    pointer move "$cx" "$cy" wait 100 press left wait 100 rel 0 -400 wait 50 rel 0 -400 wait 50 \
        rel 0 200 wait 50 rel 0 200 wait 150 release left wait 150
    park
    expect_place "after a drag with a mouse against the top edge and 400 back down" 300 \
        $((500 + 400 - cy))
    drag_in 3 0 "$cx" 400 0 $((cy - 400))
    expect_place "dragged back from the top edge" 300 500

    # A click as soon as the dial shows gives the clock the keyboard: tens of milliseconds after
    # its first picture, well before the next second's.
    stop_clock
    if [ "$variant" = layer ]; then
        "$binary" >"$work/clock.log" 2>&1 &
        clock_pid=$!
        # The rim at the top of the dial, where no hand reaches, and the middle.
        local mx=$((300 + face_x + face_w / 2)) my=$((500 + face_y + face_h / 2))
        local ry=$((500 + face_y + 4))
        # shellcheck disable=SC2317  # called by wait_until
        rim_shown() { pixel_shown "$mx" "$ry"; }
        if wait_until 10 rim_shown; then
            pointer move "$mx" "$my" press left release left
            menu_key_opens_menu "a click on the dial as it appears" menu_shown menu_gone
            park
        else
            not_ok "$label: the dial appears after a restart" \
                "at ($mx, $ry): $(grim -g "$mx,$ry 1x1" -t ppm - | convert - -format '%[pixel:p{0,0}]' info: 2>&1)" \
                "background: $background" "$(cat "$work/clock.log")"
        fi
    else
        start_clock
    fi
    expect_place "after a restart" 300 500
    stop_clock
}

# output_shot OUTPUT WHAT: a picture of the output in its own pixels; prints its path.
output_shot()
{
    local file
    file=$work/shots/$(printf '%03d' "$(find "$work/shots" -name '*.png' | wc -l)")-$label-$2.png
    grim -o "$1" "$file"
    echo "$file"
}

# set_scale SCALE: the output's scale, as a user sets it with wlr-randr; fails when labwc refuses.
set_scale()
{
    wlr-randr --output HEADLESS-1 --scale "$1" >>"$work/randr.log" 2>&1 || return 1
    # shellcheck disable=SC2317  # called by wait_until
    scale_is()
    {
        local now
        now=$(wlr-randr 2>/dev/null | awk '$1 == "Scale:" { print $2; exit }')
        [ -n "$now" ] && awk "BEGIN { exit !($now == $1) }"
    }
    wait_until 10 scale_is "$1"
}

# shape_holds SCALE: the dial's shape after the change to SCALE. A press in the corner of the
# dial's square, outside the dial, goes through and leaves the clock where it is; a press just
# inside its rim drags it, by exactly as far as the pointer went, and back.
shape_holds()
{
    local scale=$1 w h
    w=$(awk "BEGIN { print int($width / $scale + 0.5) }")
    h=$(awk "BEGIN { print int($height / $scale + 0.5) }")
    # At a scale of 1.5 the output is 853x533 logical pixels: where the pointer goes is told in them.
    scaled_pointer() { "$pointer_tool" "$w" "$h" "$@"; }
    # drag_from X Y DY: a left drag from there by DY, in ten steps.
    drag_from()
    {
        local i moves=()
        for ((i = 1; i <= 10; i++)); do moves+=(move "$1" $(($2 + $3 * i / 10)) wait 15); done
        scaled_pointer move "$1" "$2" wait 100 press left wait 100 "${moves[@]}" wait 150 \
            release left wait 150
        park
    }
    drag_from $((place_x + face_x + 3)) $((place_y + face_y + 3)) 60
    settles_to "at ${scale}x, a drag from outside the dial leaves it" HEADLESS-1 "$scale" \
        "started-at-$scale"
    drag_from $((place_x + face_x + face_w / 2)) $((place_y + face_y + 6)) 60
    place_y=$((place_y + 60))
    # What a clock started there would show is the same picture, 60 pixels lower.
    cp "$work/started-at-$scale.png" "$work/started-at-$scale-lower.png"
    local box_x box_side
    read -r box_x _ box_side _ <"$work/started-at-$scale.box"
    echo "$box_x $(awk "BEGIN { print int($place_y * $scale + 0.5) }") $box_side $box_side" \
        >"$work/started-at-$scale-lower.box"
    settles_to "at ${scale}x, a drag from just inside the rim moves it by (0, 60)" HEADLESS-1 \
        "$scale" "started-at-$scale-lower"
    drag_from $((place_x + face_x + face_w / 2)) $((place_y + face_y + 6)) -60
    place_y=$((place_y - 60))
    settles_to "at ${scale}x, and back by (0, -60)" HEADLESS-1 "$scale" "started-at-$scale"
}

# The scale of the output changes under the running clock, fractional and whole, and back: after
# each change the dial must look exactly like that of a clock started at that scale, at the same
# place, not a picture made for another scale stretched.
run_scale_cases()
{
    variant=scale
    label="layer, scale changes"
    park
    rm -rf "$HOME"
    mkdir -p "$(dirname "$settings")"
    place_x=100
    place_y=50
    local scale
    # The same squares without a clock, before any clock has run.
    for scale in 1.5 2 1; do
        if ! set_scale "$scale"; then
            if [ "${CI:-}" = true ]; then
                not_ok "$label: labwc sets its output's scale to $scale" "$(tail -n 5 "$work/randr.log")"
            else
                echo "# SKIP $label: labwc doesn't set its output's scale to $scale:" \
                    "$(tail -n 1 "$work/randr.log")"
            fi
            set_scale 1 || true
            return
        fi
        crop HEADLESS-1 "$scale" "empty-HEADLESS-1-$scale" >/dev/null
    done
    place_in_settings "$place_x" "$place_y"
    for scale in 1.5 2 1; do
        set_scale "$scale"
        reference HEADLESS-1 "$scale" "started-at-$scale"
    done
    start_clock
    for scale in 1.5 2 1; do
        set_scale "$scale"
        settles_to "the output's scale changed to $scale" HEADLESS-1 "$scale" "started-at-$scale"
        shape_holds "$scale"
    done
    stop_clock
}

run_case layer
run_scale_cases
if ! $with_xwayland; then
    :
elif [ -n "$labwc_display" ]; then
    run_case xwayland
else
    skip_or_fail "labwc gives its clients no DISPLAY: its XWayland didn't start"
fi
summary
