#!/usr/bin/env bash
# Runs the built clock as a layer surface in a headless sway, as a person on a wlroots desktop
# would: looks at the screen with grim, drags and right-clicks the dial with a virtual pointer,
# picks menu entries with the pointer, and reads the settings file. Every check runs twice: with
# QT_QPA_PLATFORM unset and with it set to wayland, as many sway users have it.
#
# usage: sway_clock.sh path/to/orlune path/to/virtual_pointer [QT_MAJOR]
# With Qt 6 (LayerShellQt 6) only the clock is a layer surface, and the About window is an
# ordinary window that sway floats. Exits 77 (skipped) when sway can't start, except under CI,
# where that is a failure.
set -euo pipefail

binary=$(realpath "${1:?usage: sway_clock.sh path/to/orlune path/to/virtual_pointer}")
pointer_tool=$(realpath "${2:?usage: sway_clock.sh path/to/orlune path/to/virtual_pointer}")
faces=$(dirname "$binary")/../share/orlune
qt_major=${3:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-sway.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
# shellcheck source=screen_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/screen_lib.sh"
# shellcheck source=../drag_cases.sh
source "$(dirname "${BASH_SOURCE[0]}")/../drag_cases.sh"
clock_pid=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')
# shellcheck source=sway_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"

for tool in sway swaymsg grim convert wtype; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
done

# --- the compositor -------------------------------------------------------------------------

# Two outputs side by side; the virtual desktop spans both.
output_width=1280
width=$((2 * output_width))
height=800
background='#203040'
cat >"$work/sway.config" <<CONFIG
output * bg $background solid_color
output HEADLESS-1 resolution ${output_width}x${height} position 0 0
output HEADLESS-2 resolution ${output_width}x${height} position ${output_width} 0
xwayland disable
CONFIG
start_sway_with 2
grim "$work/probe.png" 2>"$work/grim.log" \
    || skip_or_fail "grim can't read sway's screen" "$(cat "$work/grim.log")"

export HOME=$work/home LANG=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
unset DISPLAY LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE SNAP SNAP_USER_DATA XDG_CONFIG_HOME \
    QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP SESSION_MANAGER QT_WAYLAND_SHELL_INTEGRATION
mkdir -m 700 "$XDG_RUNTIME_DIR"
settings=$HOME/.config/Orlune/clkn.json

# --- looking and pointing -------------------------------------------------------------------

mkdir -p "$work/shots"
label=
# screenshot WHAT: writes the next numbered screenshot and prints its path. Runs in a subshell,
# so the number comes from the folder.
screenshot()
{
    local file
    file=$work/shots/$(printf '%03d' "$(find "$work/shots" -name '*.png' | wc -l)")-${label//[^a-z]/}-$1.png
    grim "$file"
    echo "$file"
}

# box IMAGE [CROP]: "X Y W H" of what differs from the background, in the image's coordinates.
box()
{
    local crop=(-crop "$((width - 4))x$((height - 4))+0+0" +repage)
    [ -n "${2:-}" ] && crop+=(-crop "$2" +repage)
    convert "$1" "${crop[@]}" -bordercolor "$background" -border 1 -fuzz 3% \
        -format '%@\n' info: 2>/dev/null | sed -E 's/^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$/\3 \4 \1 \2/'
}

# face_box PICTURE: "X Y W H" of the dial's opaque part inside a face picture.
face_box()
{
    convert "$faces/$1" -background "$background" -flatten -fuzz 3% -format '%@\n' info: |
        sed -E 's/^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$/\3 \4 \1 \2/'
}
# The large gold dial, which the clock starts with, and the large square one.
read -r face_x face_y face_w face_h < <(face_box Золотые_часы.png)
read -r square_x square_y square_w square_h < <(face_box Квадратные.png)

# dial_place [WHAT]: "X Y" of the clock window, from where its gold dial is on the screen (empty
# if none).
dial_place()
{
    local x y w h
    read -r x y w h < <(box "$(screenshot "${1:-dial}")") || return 0
    [ "${w:-0}" -eq "$face_w" ] && [ "${h:-0}" -eq "$face_h" ] || return 0
    echo "$((x - 1 - face_x)) $((y - 1 - face_y))"
}

# square_place: the same for the square dial.
square_place()
{
    local x y w h
    read -r x y w h < <(box "$(screenshot square)") || return 0
    [ "${w:-0}" -eq "$square_w" ] && [ "${h:-0}" -eq "$square_h" ] || return 0
    echo "$((x - 1 - square_x)) $((y - 1 - square_y))"
}

# Each run of the pointer tool brings a pointer device of its own and takes it away at its end.
# One more stays for the whole run, as a mouse that is plugged in all along: the seat never goes
# without a pointer between two runs. (A device that comes just before its first motion may beat
# the clock's toolkit to its new pointer, which then misses where it is.) sway draws the pointer
# into its screenshots: each run ends with it parked in the corner, where only the tip of the
# arrow is on the screen, and the last rows and columns don't count.
pointer() { "$pointer_tool" "$width" "$height" "$@" move $((width - 1)) $((height - 1)); }
"$pointer_tool" "$width" "$height" move $((width - 1)) $((height - 1)) wait 3600000 &
on_exit+=("kill $! 2>/dev/null")

# drag FROM-X FROM-Y DX DY: a left drag in a few steps, each given time to arrive.
drag()
{
    local x=$1 y=$2 dx=$3 dy=$4
    pointer move "$x" "$y" wait 100 press left wait 100 \
        move $((x + dx / 3)) $((y + dy / 3)) wait 100 \
        move $((x + 2 * dx / 3)) $((y + 2 * dy / 3)) wait 100 \
        move $((x + dx)) $((y + dy)) wait 150 release left wait 150
}

# The menu's entries, as offsets from its top-left corner (Fusion style, DejaVu Sans).
entry_x=40
declare -A entry_y=([return]=82 [save]=104)

# Whether anything besides the dial is on the screen.
menu_shown() { [ -z "$(dial_place menu)" ] && [ -n "$(box "$(screenshot menu)")" ]; }
menu_gone() { [ -n "$(dial_place menu)" ]; }

# open_menu X Y: right-click there and wait for a menu; sets menu_x, menu_y from the screen.
# A loaded machine (the sanitizer build, say) may take a second or more to show it.
open_menu()
{
    local x=$1 y=$2
    pointer move "$x" "$y" wait 50 press right wait 50 release right
    wait_until 10 menu_shown || true
    local file
    file=$(screenshot menu)
    local bx ry _
    # The part of the menu below the dial gives its left edge, the part right of it its top.
    read -r bx _ _ _ < <(box "$file" "${width}x$((height - dial_bottom - 2))+0+$((dial_bottom + 2))") || true
    read -r _ ry _ _ < <(box "$file" "$((width - dial_right - 2))x${height}+$((dial_right + 2))+0") || true
    menu_x=$((${bx:-0} - 1))
    menu_y=$((${ry:-0} - 1))
}

# choose ENTRY: clicks the entry of the open menu and waits until the menu has gone.
choose()
{
    pointer move $((menu_x + entry_x)) $((menu_y + entry_y[$1])) wait 50 press left wait 50 \
        release left
    wait_until 10 menu_gone || true
}

# save_position: Save position from the menu, opened on the dial.
save_position()
{
    local x y
    read -r x y <<<"$(place)"
    [ -n "$x" ] || return 1
    dial_right=$((x + face_x + face_w))
    dial_bottom=$((y + face_y + face_h))
    open_menu $((x + face_x + face_w / 2 + 60)) $((y + face_y + face_h / 2 + 60))
    menu_shown || return 1
    choose save
}

# --- the clock ------------------------------------------------------------------------------

# launch_clock PLATFORM: starts the clock and goes on at once.
launch_clock()
{
    local platform=$1
    if [ -n "$platform" ]; then
        QT_QPA_PLATFORM=$platform "$binary" >"$work/clock.log" 2>&1 &
    else
        env -u QT_QPA_PLATFORM "$binary" >"$work/clock.log" 2>&1 &
    fi
    clock_pid=$!
}

start_clock()
{
    launch_clock "$1"
    # shellcheck disable=SC2317  # called by wait_until
    shown() { [ -n "$(dial_place start)" ]; }
    wait_until 10 shown || die "$label: the dial did not appear" \
        "screen: $(ls "$work/shots" | tail -n1)"
}

run_case()
{
    local platform=$1
    label="QT_QPA_PLATFORM=${platform:-unset}"
    rm -rf "$HOME"
    mkdir -p "$HOME"

    start_clock "$platform"
    local x=$((output_width - 510)) y=10
    # Wayland names no primary output: Qt 5 takes the first, Qt 6 may take the other. The clock
    # starts near the top right corner of the one it takes, and is moved to the first for what
    # follows.
    local found
    found=$(dial_place start)
    if [ "$found" = "$x $y" ] || [ "$found" = "$((width - 510)) $y" ]; then
        ok "$label: fresh start near the top right corner of an output ($found)"
    else
        not_ok "$label: fresh start near the top right corner of an output" "found ($found)"
    fi
    if [ "$found" != "$x $y" ]; then
        stop_clock
        sed -i -E "s/\"x\": -?[0-9]+,/\"x\": $x,/" "$settings"
        start_clock "$platform"
        expect_place "at its saved place on the first output" "$x" "$y"
    fi

    # The clock takes no keyboard when it starts: the menu key reaches it only after a click.
    # The same key after a click shows that keys do reach the clock in this run.
    local keyboard
    keyboard=$(key Menu)
    if never_within 3 menu_shown; then
        ok "$label: the clock takes no keyboard at start"
    else
        not_ok "$label: the clock takes no keyboard at start" "the menu key opened its menu"
        end_key "$keyboard"
        keyboard=$(key Escape)
        wait_until 10 menu_gone || true
    fi
    end_key "$keyboard"
    pointer move $((x + face_x + face_w / 2)) $((y + face_y + face_h / 2)) wait 50 press left \
        wait 50 release left
    menu_key_opens_menu "a click, where it had none at start" menu_shown menu_gone

    # Every kind of drag ends exactly where the pointer went, however the compositor counts the
    # pointer while the button is held, on the first drag after the start as on later ones. The
    # table's drags end where they began.
    if [ "$platform" = "" ]; then
        restart_clock() { stop_clock; start_clock "$platform"; }
        run_drag_cases
    fi
    local cx=$((x + face_x + face_w / 2)) cy=$((y + face_y + face_h / 2))

    # A left drag from the middle of the dial moves it exactly as far as the pointer.
    drag "$cx" "$cy" -130 70
    x=$((x - 130))
    y=$((y + 70))
    expect_place "after a drag by (-130, 70)" "$x" "$y"
    if grep -q "\"x\": $((output_width - 510))," "$settings"; then
        ok "$label: dragging alone stores nothing"
    else
        not_ok "$label: dragging alone stores nothing" "$(cat "$settings")"
    fi

    # The menu opens at the pointer.
    dial_right=$((x + face_x + face_w))
    dial_bottom=$((y + face_y + face_h))
    local px=$((cx - 130 + 60)) py=$((cy + 70 + 60))
    open_menu "$px" "$py"
    if [ "$menu_x" -eq "$px" ] && [ "$menu_y" -eq "$py" ]; then
        ok "$label: the menu opens at the pointer ($px, $py)"
    else
        not_ok "$label: the menu opens at the pointer" \
            "pointer at ($px, $py), menu's corner at ($menu_x, $menu_y)"
    fi
    choose save
    if grep -q "\"x\": $x," "$settings" && grep -q "\"y\": $y," "$settings"; then
        ok "$label: Save position records ($x, $y)"
    else
        not_ok "$label: Save position records ($x, $y)" "$(cat "$settings")"
    fi

    # A click gives the clock the keyboard from its first picture on: the menu key opens the
    # menu and Escape closes it. The click comes as soon as the rim of the dial shows, tens of
    # milliseconds after the first picture and well before the next second's.
    stop_clock
    cx=$((x + face_x + face_w / 2))
    cy=$((y + face_y + face_h / 2))
    launch_clock "$platform"
    # The rim at the top of the dial, where no hand reaches.
    # shellcheck disable=SC2317  # called by wait_until
    rim_shown() { pixel_shown "$cx" $((y + face_y + 4)); }
    if wait_until 10 rim_shown; then
        pointer move "$cx" "$cy" press left release left
        menu_key_opens_menu "a click on the dial as it appears" menu_shown menu_gone
    else
        not_ok "$label: the dial appears after a restart"
    fi
    expect_place "after a restart" "$x" "$y"

    # The same right after a change of design: the menu key's menu, Down to the square design.
    change_design_then_click "$cx" "$cy" square_shown "$square_x" "$square_y" "$square_w" \
        "$square_h" 2
    change_design_then_click $((x + square_x + square_w / 2)) $((y + square_y + square_h / 2)) \
        menu_gone "$face_x" "$face_y" "$face_w" "$face_h" 1
    expect_place "back with the gold dial" "$x" "$y"

    # A press beside the dial, inside the window's square, reaches what lies below: no drag.
    drag $((x + 4)) $((y + 4)) 80 80
    expect_place "after a drag beside the dial" "$x" "$y"

    # Return to place puts it back where it was saved.
    cx=$((x + face_x + face_w / 2))
    cy=$((y + face_y + face_h / 2))
    drag "$cx" "$cy" 200 100
    expect_place "after a drag by (200, 100)" $((x + 200)) $((y + 100))
    dial_right=$((x + 200 + face_x + face_w))
    dial_bottom=$((y + 100 + face_y + face_h))
    open_menu $((cx + 200 + 60)) $((cy + 100 + 60))
    choose return
    expect_place "after Return to place" "$x" "$y"

    # A mouse pushed against the desktop's top edge: sway stops the pointer there and goes on
    # telling the motion. Back down by 300, the pointer is 300 below the edge, and so is the
    # clock's grip, however far the mouse went beyond.
    pointer move "$cx" "$cy" wait 100 press left wait 100 rel 0 -300 wait 50 rel 0 -300 wait 50 \
        rel 0 150 wait 50 rel 0 150 wait 150 release left wait 150
    expect_place "after a drag with a mouse against the top edge and 300 back down" \
        "$x" $((y + 300 - cy))
    drag "$cx" 300 0 $((cy - 300))
    expect_place "dragged back from the top edge" "$x" "$y"

    # The same in the corner that no output covers, with the second output lower than the
    # first: sway puts the pointer at the nearest point of an output, here the top of the
    # second one, and from there it goes back onto the first. The virtual pointer's absolute
    # places count in the desktop's new extent meanwhile.
    local lower=300
    swaymsg -q output HEADLESS-2 position "$output_width" "$lower"
    if [ $((cx + 800)) -ge "$output_width" ] && [ $((cx + 300 + face_w / 2)) -lt "$output_width" ] \
        && [ $((lower - cy)) -lt $((cx + 800 - output_width + 1)) ]; then
        height=$((lower + height)) pointer move "$cx" "$cy" wait 100 press left wait 100 \
            rel 400 0 wait 50 rel 400 0 wait 50 rel -250 0 wait 50 rel -250 0 wait 150 \
            release left wait 150
        expect_place "after a drag with a mouse into the corner no output covers and back" \
            $((x + 300)) $((y + lower - cy))
    else
        not_ok "$label: a drag into the corner no output covers" \
            "the dial's centre ($cx, $cy) doesn't suit the case"
    fi
    swaymsg -q output HEADLESS-2 position "$output_width" 0
    drag $((cx + 300)) "$lower" -300 $((cy - lower))
    expect_place "dragged back from the corner no output covers" "$x" "$y"

    # Onto the other output and back: the surface moves to the output under its place.
    drag "$cx" "$cy" 900 40
    expect_place "on the second output after a drag by (900, 40)" $((x + 900)) $((y + 40))
    stop_clock
    sed -i -E "s/\"x\": -?[0-9]+,/\"x\": $((output_width + 300)),/" "$settings"
    start_clock "$platform"
    expect_place "at a place saved on the second output" $((output_width + 300)) "$y"
    about_window $((output_width + 300)) "$y"
    stop_clock
}

# change_design_then_click X Y SHOWN DIAL-X DIAL-Y DIAL-W DIAL-H DOWNS: with the clock at ($x, $y)
# and its dial's middle at (X, Y), clicks there and chooses the design DOWNS entries down the
# menu of the menu key, waits until the new dial alone is on the screen (SHOWN), clicks its
# middle at once and checks the menu key. (A menu that closes leaves the keyboard to no one on
# sway: each menu key comes after a click.)
change_design_then_click()
{
    local from_x=$1 from_y=$2 shown=$3 dx=$4 dy=$5 dw=$6 dh=$7 downs=$8 keyboard keys=()
    local i
    for ((i = 0; i < downs; i++)); do keys+=(-k Down -s 100); done
    pointer move "$from_x" "$from_y" wait 50 press left wait 50 release left wait 100
    keyboard=$(key Menu)
    if ! wait_until 10 menu_shown; then
        not_ok "$label: the menu key opens the menu to change the design"
        end_key "$keyboard"
        return
    fi
    end_key "$keyboard"
    wtype -s 300 "${keys[@]}" -k Return -s 15000 >/dev/null 2>&1 &
    keyboard=$!
    local px=$((x + dx + dw / 2)) py=$((y + dy + dh / 2))
    if wait_until 10 "$shown"; then
        end_key "$keyboard"
        pointer move "$px" "$py" press left release left
        menu_key_opens_menu "a change of design and a click at once" "menu_over_$shown" "$shown"
    else
        end_key "$keyboard"
        not_ok "$label: the design changes from the keyboard" "screen: $(ls "$work/shots" | tail -n1)"
    fi
}
square_shown() { [ -n "$(square_place)" ]; }
# The menu over a dial: neither dial alone on the screen, but something.
menu_over_square_shown() { [ -z "$(square_place)" ] && menu_shown; }
menu_over_menu_gone() { menu_shown; }

# about_window X Y: opens the About window from the menu of the clock at (X, Y) and closes it.
# With Qt 6 it is an ordinary window, which sway floats with a title bar instead of tiling.
about_window()
{
    local x=$1 y=$2 keyboard
    local cx=$((x + face_x + face_w / 2)) cy=$((y + face_y + face_h / 2))
    dial_right=$((x + face_x + face_w))
    dial_bottom=$((y + face_y + face_h))
    open_menu $((cx + 60)) $((cy + 60))
    # From the menu's end: Exit, then About.
    wtype -s 300 -k Up -s 100 -k Up -s 100 -k Return -s 15000 >/dev/null 2>&1 &
    keyboard=$!
    # shellcheck disable=SC2317  # called by wait_until
    about_shown() { [ -n "$(swaymsg -t get_tree | grep -F '"name": "О программе"')" ]; }
    if [ "$qt_major" -ge 6 ]; then
        local tree
        if wait_until 10 about_shown; then
            tree=$(swaymsg -t get_tree)
            if python3 -c '
import json, sys
def find(node, floating):
    if node.get("name") == "О программе":
        return floating, node.get("border")
    for child in node.get("nodes", []):
        found = find(child, floating)
        if found: return found
    for child in node.get("floating_nodes", []):
        found = find(child, True)
        if found: return found
    return None
floating, border = find(json.load(sys.stdin), False)
sys.exit(0 if floating and border in ("normal", "csd") else 1)' <<<"$tree"; then
                ok "$label: the About window floats, with a title bar"
            else
                not_ok "$label: the About window floats, with a title bar" \
                    "$(python3 -m json.tool <<<"$tree" | grep -E '"(name|type|border)"')"
            fi
        else
            not_ok "$label: the About window opens as a window of its own"
        fi
    else
        # A layer surface of its own, in the middle of the clock's output: the menu gives way
        # to it. (No wait for the menu to go: with the About window up, the screen never shows
        # the dial alone.)
        local output=$((x / output_width)) shot
        # shellcheck disable=SC2317  # called by wait_until
        about_in_middle()
        {
            shot=$(screenshot about)
            local middle
            middle=$(convert "$shot" -depth 8 -format \
                "%[hex:p{$((output * output_width + output_width / 2)),$((height / 2))}]" info:)
            [ "${middle:0:6}" != "$(tr a-f A-F <<<"${background#\#}")" ]
        }
        if wait_until 10 about_in_middle; then
            ok "$label: the About window opens in the middle of the clock's output"
        else
            not_ok "$label: the About window opens in the middle of the clock's output" \
                "screen: $shot"
        fi
    fi
    end_key "$keyboard"
    screenshot about >/dev/null
}

# The clock's own pointer takes its events as they come, whatever the last click was: after a
# left click in its menu, with some motion while the button was down, the pointer's hovering
# over the dial shows in its log of the pointer's events at once, without a press on the dial
# (events left waiting there pile up for as long as the clock runs). A drag afterwards still
# ends exactly where the pointer went.
menu_click_then_hover()
{
    label="a click in the menu"
    rm -rf "$HOME"
    mkdir -p "$HOME"
    QT_LOGGING_RULES=orlune.pointer.debug=true launch_clock ""
    # shellcheck disable=SC2317  # called by wait_until
    shown() { [ -n "$(dial_place start)" ]; }
    wait_until 10 shown || die "$label: the dial did not appear"
    local x y
    read -r x y <<<"$(place)"
    local cx=$((x + face_x + face_w / 2)) cy=$((y + face_y + face_h / 2))
    dial_right=$((x + face_x + face_w))
    dial_bottom=$((y + face_y + face_h))
    open_menu $((cx + 60)) $((cy + 60))
    local ex=$((menu_x + entry_x)) ey=$((menu_y + entry_y[return]))
    pointer move "$ex" "$ey" wait 50 press left wait 50 move $((ex + 3)) "$ey" wait 50 \
        move $((ex + 6)) $((ey + 1)) wait 50 release left
    wait_until 10 menu_gone || not_ok "$label: the menu closes after a click on an entry"

    # Hovering over the dial, to a place in the clock's surface that no motion went to before.
    local i moves=()
    for ((i = 1; i <= 20; i++)); do moves+=(move $((cx - 40 + i)) $((cy - 30)) wait 20); done
    pointer "${moves[@]}" move $((cx - 17)) $((cy - 23)) wait 3000
    local last="at ($((cx - 17 - x)), $((cy - 23 - y))) in the surface"
    # shellcheck disable=SC2317  # called by wait_until
    hover_taken() { grep -qF "$last" "$work/clock.log"; }
    if wait_until 10 hover_taken; then
        ok "$label: the pointer's hovering over the dial is taken as it comes"
    else
        not_ok "$label: the pointer's hovering over the dial is taken as it comes" \
            "no \"$last\" in the clock's log; its last lines:" \
            "$(grep -v '^$' "$work/clock.log" | tail -n 5)"
    fi

    drag "$cx" "$cy" -130 70
    expect_place "after a drag by (-130, 70)" $((x - 130)) $((y + 70))
    stop_clock
}

# A launcher or a compositor may hand the clock its connection ready made, in WAYLAND_SOCKET: the
# clock runs on that connection. With WAYLAND_DISPLAY beside it the clock looks at the compositor
# through that display's socket and is a layer surface; without, it can't look, and is a plain
# window, which sway tiles.
# handed_socket_case DISPLAY PLATFORM: DISPLAY is "without WAYLAND_DISPLAY" or empty, PLATFORM
# the value of QT_QPA_PLATFORM or empty for none.
handed_socket_case()
{
    local display=$1 platform=$2
    label="a connection handed over in WAYLAND_SOCKET${display:+, $display}"
    label+=", QT_QPA_PLATFORM=${platform:-unset}"
    rm -rf "$HOME"
    mkdir -p "$HOME"
    # The launcher connects to sway, notes which socket it hands over, and becomes the clock.
    local hand_over='
import os, socket, sys
connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
connection.connect(os.environ["WAYLAND_DISPLAY"])
os.set_inheritable(connection.fileno(), True)
with open(sys.argv[1], "w") as handed:
    print(connection.fileno(), os.fstat(connection.fileno()).st_ino, file=handed)
os.environ["WAYLAND_SOCKET"] = str(connection.fileno())
if sys.argv[2]:
    del os.environ["WAYLAND_DISPLAY"]
if sys.argv[3]:
    os.environ["QT_QPA_PLATFORM"] = sys.argv[3]
os.execv(sys.argv[4], sys.argv[4:])'
    rm -f "$work/handed"
    env -u QT_QPA_PLATFORM python3 -c "$hand_over" "$work/handed" "$display" "$platform" \
        "$binary" >"$work/clock.log" 2>&1 &
    clock_pid=$!
    if [ -z "$display" ]; then
        # Near the top right corner of the output the toolkit takes, as at any fresh start.
        local found
        # shellcheck disable=SC2317  # called by wait_until
        at_start()
        {
            found=$(dial_place handed)
            [ "$found" = "$((output_width - 510)) 10" ] || [ "$found" = "$((width - 510)) 10" ]
        }
        if wait_until 10 at_start; then
            ok "$label: a layer surface near the top right corner of an output ($found)"
        else
            not_ok "$label: a layer surface near the top right corner of an output" \
                "found (${found:-nothing})" "$(cat "$work/clock.log")"
        fi
    else
        # shellcheck disable=SC2317  # called by wait_until
        window_shown()
        {
            swaymsg -t get_tree | python3 -c '
import json, sys
def views(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from views(child)
pid = int(sys.argv[1])
sys.exit(0 if any(view.get("pid") == pid and view.get("visible") for view in
                  views(json.load(sys.stdin))) else 1)' "$clock_pid"
        }
        # Something at least as large as the dial comes on the screen, which shows nothing else.
        # shellcheck disable=SC2317  # called by wait_until
        dial_in_window()
        {
            local bw bh
            read -r _ _ bw bh < <(box "$(screenshot window)") || return 1
            [ "${bw:-0}" -ge "$face_w" ] && [ "${bh:-0}" -ge "$face_h" ]
        }
        if wait_until 10 window_shown && wait_until 10 dial_in_window; then
            ok "$label: the clock shows its dial in a window of its own"
        else
            not_ok "$label: the clock shows its dial in a window of its own" \
                "screen: $(find "$work/shots" -name '*.png' | sort | tail -n1)" \
                "$(cat "$work/clock.log")"
        fi
    fi
    # The socket it was handed is still open in the clock, as the same socket.
    local fd inode
    read -r fd inode <"$work/handed"
    if [ "$(readlink "/proc/$clock_pid/fd/$fd" || true)" = "socket:[$inode]" ]; then
        ok "$label: the clock runs on the connection it was handed ($(grep -m1 \
            '^Orlune: on ' "$work/clock.log" || true))"
    else
        not_ok "$label: the clock runs on the connection it was handed" \
            "its descriptor $fd: $(readlink "/proc/$clock_pid/fd/$fd" || echo none)" \
            "$(cat "$work/clock.log")"
    fi
    stop_clock
}

run_case ""
run_case wayland
menu_click_then_hover
handed_socket_case "" ""
handed_socket_case "without WAYLAND_DISPLAY" ""
handed_socket_case "without WAYLAND_DISPLAY" wayland

if [ -n "${ORLUNE_SHOTS:-}" ]; then
    mkdir -p "$ORLUNE_SHOTS"
    cp "$work"/shots/*.png "$ORLUNE_SHOTS"/
fi
summary
