#!/usr/bin/env bash
# The clock's first moments under a busy window manager: openbox is stopped while several
# clocks start and map, and woken a second later. Then each clock is dragged by a known amount,
# or its position is saved before any drag, and the place on the screen and in the settings file
# must be where the clock really is.
#
# usage: wm_early_position.sh path/to/orlune
# Needs Xvfb, openbox, xdotool, xwininfo and xprop.
set -euo pipefail

binary=${1:?usage: wm_early_position.sh path/to/orlune}
binary=$(realpath "$binary")
work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-wm.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
# shellcheck source=wm_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/wm_lib.sh"

for tool in Xvfb openbox xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
done
start_xvfb 1280 800 || die "Xvfb did not start" "$(cat "$work/xvfb.log")"
start_wm openbox || skip_or_fail "openbox did not start: $(cat "$work/wm.log")"

rounds=3
clocks=6
pids=()
# shellcheck disable=SC2016
on_exit+=('for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done')

# No clients left: openbox has let go of the last round's clocks, whose window ids the next
# round's clocks may get again.
no_clients() { ! xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q '0x'; }

for round in $(seq "$rounds"); do
    wait_until 10 no_clients || die "openbox still manages the clocks of round $((round - 1))"
    pids=()
    kill -STOP "$wm_pid" || die "openbox has ended" "$(cat "$work/wm.log")"
    for i in $(seq 0 $((clocks - 1))); do
        home=$work/round$round-clock$i
        # Three a row, two rows, each dial apart from the others.
        settings_in "$home" $((40 + (i % 3) * 400)) $((30 + (i / 3) * 400))
        start_clock_in "$home"
        pids+=("$started_pid")
    done
    # The clocks map their windows while openbox can't answer.
    sleep 1
    kill -CONT "$wm_pid"

    for i in $(seq 0 $((clocks - 1))); do
        home=$work/round$round-clock$i
        pid=${pids[$i]}
        window=
        # shellcheck disable=SC2317  # called by wait_until
        mapped() { window=$(clock_window_of "$pid"); [ -n "$window" ]; }
        # Six clocks start at once on a loaded machine: give them time to map.
        wait_until 30 mapped || die "round $round, clock $i: no window appeared" \
            "$(kill -0 "$pid" 2>/dev/null && echo "the clock still runs" || echo "the clock ended")" \
            "$(xwininfo -root -tree 2>/dev/null | grep -i orlune)" "$(cat "$home/clock.log")" \
            "openbox: $(ps -o stat=,wchan= -p "$wm_pid" 2>/dev/null || echo ended)" \
            "$(cat "$work/wm.log")"
        read -r x y <<<"$(saved_place "$home")"
        if ((i % 2 == 0)); then
            drag_window "$window" 70 40
            expect_place "round $round, clock $i: the first drag moves it by the pointer's (70, 40)" \
                "$window" "$((x + 70)) $((y + 40))"
        else
            menu_entry "$window" "$pid" 5 || die "round $round, clock $i: the menu did not work"
            on_screen=$(place "$window")
            # shellcheck disable=SC2317  # called by wait_until
            saved_there() { [ "$(saved_place "$home")" = "$on_screen" ]; }
            if [ "$on_screen" = "$x $y" ] && wait_until 10 saved_there; then
                ok "round $round, clock $i: Save position before any drag records ($x, $y)"
            else
                not_ok "round $round, clock $i: Save position before any drag records ($x, $y)" \
                    "on the screen at ($on_screen), in the settings file ($(saved_place "$home"))"
            fi
        fi
    done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
done

summary
