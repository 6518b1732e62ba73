# Shared by the tests that run the clock under a real window manager on a private X server:
# starting the window manager, starting clocks with their own settings, reading where the X
# server shows a window, and looking at the dial's rim on a screenshot. Source after
# tests/xvfb_lib.sh, with the X server started.
# shellcheck shell=bash

wm_pid=

# The window manager has taken over the screen once it names its check window on the root.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# wm_takes_windows: the window manager manages a throwaway window within two seconds, so it has
# finished starting. Openbox names its check window on the root before it is ready, and drops
# the map requests of windows that come in between: they never appear.
wm_takes_windows()
{
    local probe_pid probe='' status=1
    xev -name orlune-wm-probe >/dev/null 2>&1 &
    probe_pid=$!
    # shellcheck disable=SC2317  # called by wait_until
    probe_managed()
    {
        [ -n "$probe" ] || probe=$(xdotool search --name '^orlune-wm-probe$' 2>/dev/null | head -n1)
        [ -n "$probe" ] && xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q "$(printf '0x%x' "$probe")"
    }
    wait_until 2 probe_managed && status=0
    kill "$probe_pid" 2>/dev/null
    wait "$probe_pid" 2>/dev/null
    return "$status"
}

# start_wm openbox|xfwm4: starts the window manager, xfwm4 with its compositor on, and waits
# until it manages windows. Fails when it doesn't come up; its output is in $work/wm.log.
start_wm()
{
    case $1 in
    openbox)
        # Its own empty configuration folder: the defaults, whatever the machine has.
        XDG_CONFIG_HOME=$work/wm-config openbox --sm-disable >"$work/wm.log" 2>&1 &
        ;;
    xfwm4)
        # xfwm4 reads its settings over D-Bus, from xfconfd, which the bus starts; a private
        # session bus keeps the test apart, and xfconf-query can change them while it runs.
        local bus
        bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || return 1
        DBUS_SESSION_BUS_ADDRESS=$(head -n1 <<<"$bus")
        export DBUS_SESSION_BUS_ADDRESS
        on_exit+=("kill $(tail -n1 <<<"$bus") 2>/dev/null")
        xfwm4 --compositor=on --sm-client-disable >"$work/wm.log" 2>&1 &
        ;;
    esac
    wm_pid=$!
    # A stopped window manager can't be ended: it is woken first.
    # shellcheck disable=SC2016
    on_exit+=('[ -z "$wm_pid" ] || { kill -CONT "$wm_pid"; kill "$wm_pid"; } 2>/dev/null')
    wait_until 20 wm_running || return 1
    # A throwaway window at a time, until one is managed.
    wait_until 20 wm_takes_windows
}

# start_clock_in HOME: starts the clock with that home folder (and so its own settings file)
# and sets started_pid to its process id. Its output goes to HOME/clock.log.
start_clock_in()
{
    HOME=$1 "$binary" >"$1/clock.log" 2>&1 &
    started_pid=$!
}

# settings_in HOME X Y: a settings file for the large gold dial at (X, Y).
settings_in()
{
    mkdir -p "$1/.config/Orlune"
    printf '{\n  "cifer": "%s",\n  "x": %d,\n  "y": %d,\n  "size": "b",\n  "auto": "off"\n}' \
        'Золотые_часы.png' "$2" "$3" >"$1/.config/Orlune/clkn.json"
}

# saved_place HOME: "X Y" from the settings file.
saved_place()
{
    local file=$1/.config/Orlune/clkn.json
    echo "$(sed -n 's/^  "x": \(-\?[0-9]*\),$/\1/p' "$file") $(sed -n 's/^  "y": \(-\?[0-9]*\),$/\1/p' "$file")"
}

# The clock's window of a process, once it is mapped and viewable.
clock_window_of()
{
    xdotool search --all --onlyvisible --pid "$1" --name '^Orlune$' 2>/dev/null | head -n1
}

# place WINDOW: "X Y" of the window's top-left corner on the screen, as the X server has it.
place()
{
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 }
        /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}

# expect_place WHAT WINDOW "X Y": the window gets there (a slow window manager may take a
# moment to carry out a move).
expect_place()
{
    local what=$1 window=$2 expected=$3
    # shellcheck disable=SC2317  # called by wait_until
    at_place() { [ "$(place "$window")" = "$expected" ]; }
    if wait_until 10 at_place; then
        ok "$what"
    else
        not_ok "$what" "expected the window at ($expected), the X server has it at ($(place "$window"))"
    fi
}

# drag_window WINDOW DX DY: holds the left button on the dial's centre and moves it by (DX, DY).
drag_window()
{
    local x y step
    read -r x y <<<"$(place "$1")"
    x=$((x + 125))
    y=$((y + 125))
    xdotool mousemove "$x" "$y" mousedown 1
    for step in 1 2 3 4; do
        xdotool mousemove $((x + $2 * step / 4)) $((y + $3 * step / 4))
        sleep 0.03
    done
    xdotool mouseup 1
}

# drag_by MOTION STEPS DX DY: the drag of tests/drag_cases.sh on an X server, for the clock's
# window in clock: from the dial's centre by (DX, DY) in that many even steps, with relative
# motion (rel) or to absolute places (abs).
drag_by()
{
    local motion=$1 steps=$2 dx=$3 dy=$4 x y i
    read -r x y <<<"$(place "$clock")"
    x=$((x + 125))
    y=$((y + 125))
    xdotool mousemove "$x" "$y" mousedown 1
    for ((i = 1; i <= steps; i++)); do
        if [ "$motion" = rel ]; then
            xdotool mousemove_relative -- $((dx * i / steps - dx * (i - 1) / steps)) \
                $((dy * i / steps - dy * (i - 1) / steps))
        else
            xdotool mousemove $((x + dx * i / steps)) $((y + dy * i / steps))
        fi
        [ "$steps" -lt 10 ] || sleep 0.015
    done
    xdotool mouseup 1
}

# Menu entries from the top, as Down presses: Return to place 4, Save position 5, Exit 9.
# menu_entry WINDOW PID N: right-clicks the dial and picks the Nth entry with the keyboard.
menu_entry()
{
    local x y i keys=()
    menu_pid=$2
    read -r x y <<<"$(place "$1")"
    xdotool mousemove $((x + 125)) $((y + 125)) click 3
    # shellcheck disable=SC2317  # called by wait_until
    menu_shown() { [ -n "$(popup_of "$menu_pid")" ]; }
    wait_until 10 menu_shown || return 1
    for ((i = 0; i < $3; i++)); do keys+=(Down); done
    xdotool key --delay 30 "${keys[@]}" Return
    # shellcheck disable=SC2317  # called by wait_until
    menu_gone() { [ -z "$(popup_of "$menu_pid")" ]; }
    wait_until 10 menu_gone
}

# popup_of PID: the process's mapped override-redirect windows (its open menu).
popup_of()
{
    local window
    for window in $(xdotool search --all --onlyvisible --pid "$1" --classname '^orlune$' \
        2>/dev/null); do
        if xwininfo -id "$window" 2>/dev/null | grep -q 'Override Redirect State: yes'; then
            echo "$window"
        fi
    done
}

# dark_rim_pixels SCREENSHOT FACE X Y: how many pixels of the dial's soft edge (those the face
# picture has partly transparent) are dark on the screenshot, with the dial at (X, Y).
dark_rim_pixels()
{
    local size
    size=$(identify -format '%wx%h' "$2")
    paste -d' ' \
        <(convert "$2" -alpha extract -depth 8 txt:- | tail -n +2) \
        <(convert "$1" -crop "${size}+$3+$4" +repage -depth 8 txt:- | tail -n +2) \
        | awk '{
            # Each side reads "x,y: (r,g,b)  #hex  name"; the face side is its alpha as grey.
            split($2, alpha, /[(,)]/); split($6, rgb, /[(,)]/)
            if (alpha[2] > 0 && alpha[2] < 255 \
                && 0.299 * rgb[2] + 0.587 * rgb[3] + 0.114 * rgb[4] < 80) dark++
        } END { print dark + 0 }'
}
