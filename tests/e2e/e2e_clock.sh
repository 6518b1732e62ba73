#!/usr/bin/env bash
# Drives the built clock on a private X server as a person would: looks at its window on the
# server, right-clicks the dial, picks menu entries with the keyboard, drags it with the mouse,
# and compares the files it writes byte for byte.
#
# usage: e2e_clock.sh path/to/orlune
# Needs Xvfb, xdotool, xwininfo and xprop (packages xvfb, xdotool, x11-utils).
set -euo pipefail

binary=${1:?usage: e2e_clock.sh path/to/orlune}
[ -x "$binary" ] || { echo "e2e_clock: $binary is not an executable" >&2; exit 1; }
binary=$(realpath "$binary")
for tool in Xvfb xdotool xwininfo xprop cmp; do
    command -v "$tool" >/dev/null || { echo "e2e_clock: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-e2e.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
clock_pid=
# Registered before the X server's kill, so that the clock goes first; looked up on exit, as
# the clock started last is the one that may still run.
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')

# --- the X server ---------------------------------------------------------------------------

start_xvfb 1280 800 || die "Xvfb did not start" "$(cat "$work/xvfb.log")"

settings=$HOME/.config/Orlune/clkn.json
autostart=$HOME/.config/autostart/orlune-orlune.desktop

# --- fixtures -------------------------------------------------------------------------------

# The face names as the settings file writes them, JSON-escaped.
gold='\u0417\u043e\u043b\u043e\u0442\u044b\u0435_\u0447\u0430\u0441\u044b'
square='\u041a\u0432\u0430\u0434\u0440\u0430\u0442\u043d\u044b\u0435'
double='\u0414\u0432\u0443\u0445\u0441\u043b\u043e\u0439\u043d\u044b\u0435'

# The file a first start writes on a 1280 pixel wide monitor.
fresh_settings()
{
    local text
    text=$(cat <<'EOF'
{
  "cifer": "\u0417\u043e\u043b\u043e\u0442\u044b\u0435_\u0447\u0430\u0441\u044b.png",
  "x": 770,
  "y": 10,
  "size": "b",
  "auto": "off"
}
EOF
)
    printf '%s' "$text"
}

# settings_text CIFER X Y SIZE AUTO
settings_text()
{
    printf '{\n  "cifer": "%s",\n  "x": %d,\n  "y": %d,\n  "size": "%s",\n  "auto": "%s"\n}' "$@"
}

autostart_text()
{
    printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Exec=orlune' 'StartupWMClass=orlune' \
        'Hidden=false' 'NoDisplay=false' 'Name=Orlune' 'Comment[ru]=Автозапуск часов' \
        'Comment=Autostart orlune'
}

# expect_file WHAT PATH FIXTURE-COMMAND...: the file gets exactly the fixture's bytes.
expect_file()
{
    local what=$1 path=$2
    shift 2
    "$@" >"$work/expected"
    same_bytes() { cmp -s "$work/expected" "$path"; }
    if wait_until 10 same_bytes; then
        ok "$what"
    else
        not_ok "$what" "$path differs from the expected bytes (< expected, > file):" \
            "$(diff <(cat "$work/expected"; echo) <(cat "$path" 2>&1; echo) || true)"
    fi
}

# --- the clock and its windows --------------------------------------------------------------

clock_window=

start_clock()
{
    "$binary" >"$work/clock.log" 2>&1 &
    clock_pid=$!
    find_clock()
    {
        clock_window=$(xdotool search --onlyvisible --pid "$clock_pid" --name '^Orlune$' \
            2>/dev/null | head -n1)
        [ -n "$clock_window" ]
    }
    wait_until 10 find_clock || die "the clock window \"Orlune\" did not appear on the X server"
}

stop_clock()
{
    kill "$clock_pid"
    wait "$clock_pid" 2>/dev/null || true
    clock_pid=
}

clock_running()
{
    [ -n "$clock_pid" ] && [ -e "/proc/$clock_pid" ] \
        && [ "$(cut -d' ' -f3 "/proc/$clock_pid/stat" 2>/dev/null)" != Z ]
}

# "X Y WIDTH HEIGHT" of a window as the X server has it.
geometry()
{
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}

# expect_geometry WHAT "X Y WIDTH HEIGHT"
expect_geometry()
{
    local what=$1 expected=$2
    at_place() { [ "$(geometry "$clock_window")" = "$expected" ]; }
    if wait_until 10 at_place; then
        ok "$what"
    else
        not_ok "$what" "expected $expected (x y width height)," \
            "the X server has $(geometry "$clock_window")"
    fi
}

# The clock's open menus: its mapped override-redirect windows other than the clock itself
# (Qt 5 also marks them as popup menus, Qt 6 doesn't).
menu_windows()
{
    local window
    for window in $(xdotool search --onlyvisible --pid "$clock_pid" --classname '^orlune$' \
        2>/dev/null); do
        [ "$window" = "${clock_window:-}" ] && continue
        if xwininfo -id "$window" 2>/dev/null | grep -q 'Override Redirect State: yes'; then
            echo "$window"
        fi
    done
}

menu_closed() { [ -z "$(menu_windows)" ]; }
menu_open() { [ -n "$(menu_windows)" ]; }

dial_centre()
{
    local x y width height
    read -r x y width height <<<"$(geometry "$clock_window")"
    echo "$((x + width / 2)) $((y + height / 2))"
}

# menu_choice WHAT KEY...: right-click the dial, press the keys, and wait for the menu to close.
menu_choice()
{
    local what=$1 cx cy
    shift
    read -r cx cy <<<"$(dial_centre)"
    xdotool mousemove "$cx" "$cy" click 3
    wait_until 10 menu_open || die "$what: no menu opened on a right click on the dial"
    xdotool key --delay 30 "$@"
    wait_until 10 menu_closed || die "$what: the menu stayed open after $*"
}

down() { local i; for ((i = 0; i < $1; i++)); do echo Down; done; }

# Entries from the top, as Down presses: Gold clock 1, Square clock 2, Double layer watch 3,
# Return to place 4, Save position 5, autostart 6, Dial size 7, About 8, Exit 9.
choose() { menu_choice "$1" $(down "$2") Return; }
choose_size() { menu_choice "$1" $(down 7) Right $(down $(($2 - 1))) Return; }

# drag DX DY: hold the left button on the dial and move it by (DX, DY).
drag()
{
    local cx cy step
    read -r cx cy <<<"$(dial_centre)"
    xdotool mousemove "$cx" "$cy" mousedown 1
    for step in 1 2 3 4; do
        xdotool mousemove $((cx + $1 * step / 4)) $((cy + $2 * step / 4))
        sleep 0.05
    done
    xdotool mouseup 1
}

# --- a first start --------------------------------------------------------------------------

start_clock
expect_file "a first start writes the default settings" "$settings" fresh_settings
expect_geometry "a first start shows a 250x250 dial at (W-510, 10)" "770 10 250 250"

info=$(xwininfo -id "$clock_window")
if grep -q 'Map State: IsViewable' <<<"$info" && grep -q 'Absolute upper-left X:  770' <<<"$info" \
    && grep -q 'Absolute upper-left Y:  10' <<<"$info" && grep -q 'Width: 250' <<<"$info" \
    && grep -q 'Height: 250' <<<"$info"; then
    ok "xwininfo sees the dial mapped at (770, 10), 250x250"
else
    not_ok "xwininfo sees the dial mapped at (770, 10), 250x250" "$info"
fi

props=$(xprop -id "$clock_window" WM_NAME _NET_WM_NAME _NET_WM_WINDOW_TYPE)
if grep -q '^WM_NAME(.*) = "Orlune"$' <<<"$props" \
    && grep -q '^_NET_WM_NAME(.*) = "Orlune"$' <<<"$props" \
    && grep -q '_NET_WM_WINDOW_TYPE_UTILITY' <<<"$props"; then
    ok "the dial is a tool window titled Orlune"
else
    not_ok "the dial is a tool window titled Orlune" "$props"
fi
stop_clock

# --- a start with the user's own settings ---------------------------------------------------

printf '{"cifer": "Квадратные.png", "x": 100, "y": 200, "size": "s", "auto": "off"}\n' \
    >"$settings"
start_clock
expect_geometry "a start with size s shows a 200x200 dial at the saved place" "100 200 200 200"
expect_file "the start writes the medium square face back" "$settings" \
    settings_text "${square}M100.png" 100 200 s off

# Each size entry: its place in the submenu, the window's side, the face suffix and the code.
for entry in "Small dial:1:125:D2:m" "Big dial:3:250::b" "Everage dial:2:200:M100:s"; do
    IFS=: read -r label index side suffix code <<<"$entry"
    choose_size "$label" "$index"
    expect_geometry "$label gives a ${side}x${side} dial in place" "100 200 $side $side"
    expect_file "$label writes the square face of size $code" "$settings" \
        settings_text "${square}${suffix}.png" 100 200 "$code" off
done

for entry in "Double layer watch:3:$double" "Gold clock:1:$gold"; do
    IFS=: read -r label index face <<<"$entry"
    choose "$label" "$index"
    expect_geometry "$label keeps the medium size" "100 200 200 200"
    expect_file "$label writes its medium face" "$settings" \
        settings_text "${face}M100.png" 100 200 s off
done

drag 300 150
expect_geometry "dragging with the left button moves the dial" "400 350 200 200"
expect_file "dragging alone saves nothing" "$settings" settings_text "${gold}M100.png" 100 200 s off
choose "Save position" 5
expect_file "Save position writes the dial's place" "$settings" \
    settings_text "${gold}M100.png" 400 350 s off

drag 200 -150
expect_geometry "a second drag moves the dial again" "600 200 200 200"
choose "Return to place" 4
expect_geometry "Return to place moves the dial back to the saved place" "400 350 200 200"
expect_file "Return to place writes nothing" "$settings" \
    settings_text "${gold}M100.png" 400 350 s off

choose "Enable autostart" 6
expect_file "Enable autostart writes the autostart entry" "$autostart" autostart_text
expect_file "Enable autostart sets auto on" "$settings" \
    settings_text "${gold}M100.png" 400 350 s on

# With auto on, the same place in the menu holds Disable autostart.
choose "Disable autostart" 6
entry_gone() { [ ! -e "$autostart" ] && [ ! -L "$autostart" ]; }
if wait_until 10 entry_gone; then
    ok "Disable autostart deletes the autostart entry"
else
    not_ok "Disable autostart deletes the autostart entry" "$autostart is still there"
fi
expect_file "Disable autostart sets auto off" "$settings" \
    settings_text "${gold}M100.png" 400 350 s off

# The About window, closed once with Escape and once with its button.
# Found by its exact _NET_WM_NAME: xdotool's name patterns don't take Cyrillic reliably.
about_window=
find_about()
{
    local window
    about_window=
    for window in $(xdotool search --onlyvisible --pid "$clock_pid" --classname '^orlune$' \
        2>/dev/null); do
        if [ "$(xprop -id "$window" -notype _NET_WM_NAME 2>/dev/null)" \
            = '_NET_WM_NAME = "О программе"' ]; then
            about_window=$window
            return 0
        fi
    done
    return 1
}
about_closed() { ! find_about; }

for closer in Escape button; do
    choose "About" 8
    wait_until 10 find_about || die "About: no window titled \"О программе\" appeared"
    props=$(xprop -id "$about_window" WM_NAME _NET_WM_NAME)
    if grep -q '^WM_NAME(.*) = "О программе"$' <<<"$props" \
        && grep -q '^_NET_WM_NAME(UTF8_STRING) = "О программе"$' <<<"$props"; then
        ok "About opens a window titled О программе"
    else
        not_ok "About opens a window titled О программе" "$props"
    fi
    read -r ax ay aw ah <<<"$(geometry "$about_window")"
    if [ "$aw $ah" = "350 350" ]; then
        ok "the About window is 350x350"
    else
        not_ok "the About window is 350x350" "the X server has ${aw}x${ah}"
    fi

    if [ "$closer" = Escape ]; then
        xdotool key Escape
    else
        # Close is the full-width button at the bottom of the window.
        xdotool mousemove $((ax + aw / 2)) $((ay + ah - 24)) click 1
    fi
    if wait_until 10 about_closed; then
        ok "the About window closes with its $closer"
    else
        not_ok "the About window closes with its $closer" \
            "window $about_window is still mapped"
    fi
    if clock_running && [ "$(geometry "$clock_window")" = "400 350 200 200" ]; then
        ok "the clock is still there after About ($closer)"
    else
        die "the clock is still there after About ($closer)"
    fi
done

cp "$settings" "$work/before-exit.json"
choose "Exit" 9
if wait_until 10 eval '! clock_running'; then
    status=0
    wait "$clock_pid" || status=$?
    clock_pid=
    if [ "$status" -eq 0 ]; then
        ok "Exit ends the program with status 0"
    else
        not_ok "Exit ends the program with status 0" "it ended with status $status"
    fi
else
    not_ok "Exit ends the program with status 0" "the program is still running"
fi
expect_file "Exit leaves the settings file as it was" "$settings" cat "$work/before-exit.json"

summary
