#!/usr/bin/env bash
# The clock through a whole session in a headless sway: the scale of its output changes while it
# runs, it is dragged onto an output of another scale, and the session ends. After each change of
# scale the clock must look exactly like a clock started at that scale (rim and numerals drawn
# for it, not a picture made for another scale stretched), at the same place; when sway exits or
# is killed, with and without QT_WAYLAND_RECONNECT, the clock must end with status 1 and its own
# line on stderr, never crash, and leave its settings file as it was.
#
# usage: sway_session.sh path/to/orlune path/to/virtual_pointer LAYER_SHELL
# LAYER_SHELL is ON when the build makes the clock a layer surface; without it only the end of
# the session is tried, with the clock as a plain Wayland window. Exits 77 (skipped) when sway
# can't start, except under CI, where that is a failure.
set -euo pipefail

binary=$(realpath "${1:?usage: sway_session.sh path/to/orlune path/to/virtual_pointer LAYER_SHELL}")
pointer_tool=$(realpath "${2:?usage: sway_session.sh path/to/orlune path/to/virtual_pointer LAYER_SHELL}")
layer_shell=${3:-OFF}

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-sway-session.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
# shellcheck source=sway_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"
# shellcheck source=screen_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/screen_lib.sh"
clock_pid=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')

for tool in sway swaymsg grim convert identify; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
done

output_width=1280
height=800
background='#203040'

# start_sway SCALE-1 SCALE-2: two outputs side by side, 1280x800 logical pixels each, at these
# scales.
start_sway()
{
    cat >"$work/sway.config" <<CONFIG
output * bg $background solid_color
output HEADLESS-1 resolution $(awk "BEGIN { print int($output_width * $1) \"x\" int($height * $1) }") position 0 0 scale $1 bg $background solid_color
output HEADLESS-2 resolution $(awk "BEGIN { print int($output_width * $2) \"x\" int($height * $2) }") position $output_width 0 scale $2 bg $background solid_color
xwayland disable
CONFIG
    start_sway_with 2
}

export HOME=$work/home LANG=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
unset DISPLAY LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE SNAP SNAP_USER_DATA XDG_CONFIG_HOME \
    QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP SESSION_MANAGER QT_WAYLAND_SHELL_INTEGRATION \
    QT_WAYLAND_RECONNECT QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$HOME/.config/Orlune" "$work/shots"
settings=$HOME/.config/Orlune/clkn.json

# output_shot OUTPUT WHAT: a picture of one output in its own pixels; prints its path. Runs in a
# subshell, so the number comes from the folder.
output_shot()
{
    local file
    file=$work/shots/$(printf '%03d' "$(find "$work/shots" -name '*.png' | wc -l)")-$2.png
    grim -o "$1" "$file"
    echo "$file"
}

# start_clock: the clock, until it has said how it runs and has its settings file; whether its
# dial is in sight, the callers see.
start_clock()
{
    "$binary" >"$work/clock.log" 2>&1 &
    clock_pid=$!
    # shellcheck disable=SC2317  # called by wait_until
    started() { grep -q '^Orlune: on ' "$work/clock.log" && [ -s "$settings" ]; }
    wait_until 10 started || die "the clock did not start" "$(cat "$work/clock.log")"
}

# The clock's place on the output it is looked for on, in the output's logical pixels.
place_x=100
place_y=50

# set_scale SCALE: the first output's scale. Its background is given again: sway 1.10 otherwise
# puts its own wallpaper there.
set_scale() { swaymsg output HEADLESS-1 scale "$1" bg "$background" solid_color >/dev/null; }

pointer() { "$pointer_tool" $((2 * output_width)) "$height" "$@"; }

if [ "$layer_shell" = ON ]; then
    # --- the scale of the clock's output changes while it runs ---------------------------------
    # First what a clock started at each scale shows, then one clock through the changes.
    start_sway 1 2
    # The same squares without a clock, before any clock has run.
    for scale in 1.5 2 1; do
        set_scale "$scale"
        crop HEADLESS-1 "$scale" "empty-HEADLESS-1-$scale" >/dev/null
    done
    place_x=120
    crop HEADLESS-2 2 empty-HEADLESS-2-2 >/dev/null
    place_x=100
    place_in_settings 100 50
    for scale in 1.5 2 1; do
        set_scale "$scale"
        reference HEADLESS-1 "$scale" "started-at-$scale"
    done
    place_in_settings 1400 50
    place_x=120
    reference HEADLESS-2 2 started-on-2x
    place_in_settings 100 50
    place_x=100
    # A mouse plugged in all along, parked in the far corner, away from every dial: a pointer
    # device that came only with the drag would race the toolkit for its pointer.
    "$pointer_tool" $((2 * output_width)) "$height" move $((2 * output_width - 1)) $((height - 1)) \
        wait 3600000 &
    mouse=$!
    on_exit+=("kill $mouse 2>/dev/null")
    start_clock
    for scale in 1.5 2 1; do
        set_scale "$scale"
        settles_to "the output's scale changed to $scale" HEADLESS-1 "$scale" "started-at-$scale"
    done

    # --- dragged onto an output of another scale ----------------------------------------------
    # The dial's middle at (225, 175); the second output starts at 1280.
    pointer move 225 175 wait 100 press left wait 100 move 600 175 wait 100 move 1000 175 \
        wait 100 move 1300 175 wait 100 move 1525 175 wait 150 release left wait 150 \
        move $((2 * output_width - 1)) $((height - 1))
    place_x=120
    settles_to "dragged onto the output at 2x" HEADLESS-2 2 started-on-2x
    stop_clock
    kill "$mouse" 2>/dev/null || true
    kill "$sway_pid"
    wait "$sway_pid" 2>/dev/null || true
    sway_pid=
else
    # Without the layer shell, no DISPLAY and no XWayland: a plain Wayland window.
    export QT_QPA_PLATFORM=wayland
fi

# --- the session ends -----------------------------------------------------------------------

wayland_gone="^Orlune: the Wayland compositor has gone[^"$'\n'"]*; the clock ends\$"

# end_session WHAT RECONNECT HOW...: sway ends by HOW (a command) under the running clock.
end_session()
{
    local what=$1 reconnect=$2
    shift 2
    start_sway 1 1
    rm -f "$settings"
    if [ -n "$reconnect" ]; then
        QT_WAYLAND_RECONNECT=$reconnect start_clock
        what="$what, QT_WAYLAND_RECONNECT=$reconnect"
    else
        start_clock
    fi
    cp "$settings" "$work/settings.before"
    "$@"
    expect_clean_end "$what" 30 "$wayland_gone" || true
    wait "$sway_pid" 2>/dev/null || true
    sway_pid=
}

end_session "swaymsg exit" "" eval 'swaymsg exit || true'
end_session "swaymsg exit" 1 eval 'swaymsg exit || true'
# shellcheck disable=SC2016  # sway's process is known only then
end_session "sway killed" 1 eval 'kill -KILL "$sway_pid"'
# shellcheck disable=SC2016
end_session "sway told to end" 1 eval 'kill -TERM "$sway_pid"'
summary
