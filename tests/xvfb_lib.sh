# Shared by the scripts that run the clock from outside (the end-to-end and packaging checks, the
# screenshot tool): result lines and their count, waiting for a condition, clean-up on exit and a
# private X server.
#
# Set work to a scratch folder before sourcing; it is removed on exit, unless ORLUNE_KEEP_WORK is
# set (then its name is printed, for the logs of a run that went wrong). A script puts its own
# clean-up commands into on_exit; they run in order, however the script ends.
# shellcheck shell=bash

: "${work:?set work to a scratch folder before sourcing xvfb_lib.sh}"

passed=0
failed=0
on_exit=()

cleanup()
{
    local command
    for command in "${on_exit[@]}"; do eval "$command" || true; done
    wait 2>/dev/null || true
    if [ -n "${ORLUNE_KEEP_WORK:-}" ]; then
        echo "kept $work" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
# An interrupt or a kill still takes the X server and the clock down with the script, and says so.
trap 'echo "ended by a signal" >&2; exit 1' INT TERM HUP
# A command that fails outside any check ends the script (set -e): say which, or the end is
# silent. Only the script's own shell speaks; a subshell's failure is its caller's to judge.
set -o errtrace
trap 'failed_status=$?; [ "$BASHPID" != "$$" ] || echo "ended, status $failed_status: $BASH_COMMAND" \
    "(${FUNCNAME[0]:+in ${FUNCNAME[0]}, called from }line" \
    "$([ -n "${FUNCNAME[0]:-}" ] && echo "${BASH_LINENO[0]}" || echo "$LINENO"))" >&2' ERR

ok()
{
    passed=$((passed + 1))
    echo "ok   $1"
}

# not_ok WHAT [DETAIL...]
not_ok()
{
    failed=$((failed + 1))
    echo "FAIL $1" >&2
    shift
    local line
    for line in "$@"; do echo "     $line" >&2; done
}

# The closing count; fails when anything failed, so that it can end a script.
summary()
{
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# A failure that leaves nothing sensible to check after it, shown with what the clock wrote.
die()
{
    not_ok "$@"
    [ -s "${work:-}/clock.log" ] && sed 's/^/     clock: /' "$work/clock.log" >&2
    summary
    exit 1
}

# Ends the clock the script started (its process in clock_pid), if it still runs.
stop_clock()
{
    kill "$clock_pid" 2>/dev/null || true
    wait "$clock_pid" 2>/dev/null || true
    clock_pid=
}

# expect_clean_end WHAT SECONDS PATTERN: once its display has gone, the clock ($clock_pid) ends
# within SECONDS with status 1, having said nothing but its start line and a line that matches
# PATTERN (a bash regular expression); its settings file is as $work/settings.before holds it, and
# no lock is left for the next start. A clock that still runs is stopped, and 1 returned.
# The session's D-Bus may end with the display, as it does at the end of a real session, and Qt's
# D-Bus code may then remark on the accessibility bus it watched: those lines (qt.dbus.*) are
# the toolkit's, not about the display, and are not counted.
expect_clean_end()
{
    local what=$1 seconds=$2 pattern=$3 status=0 said settings=$HOME/.config/Orlune/clkn.json
    # shellcheck disable=SC2317  # called by wait_until
    clock_ended() { ! kill -0 "$clock_pid" 2>/dev/null; }
    if ! wait_until "$seconds" clock_ended; then
        not_ok "$what: the clock still runs ${seconds} s after its display went"
        stop_clock
        return 1
    fi
    wait "$clock_pid" || status=$?
    clock_pid=
    # Besides the clock's own lines, the toolkit's true note that a compositor removed every
    # output before it closed the connection (KWin 6.7 at logout).
    said=$(grep -v -e '^Orlune: on ' -e '^qt\.dbus\.' \
        -e '^qt\.qpa\.wayland: There are no outputs - creating placeholder screen$' \
        "$work/clock.log" || true)
    if [ "$status" -eq 1 ] && [[ $said =~ $pattern ]]; then
        ok "$what: status 1, \"$said\""
    else
        not_ok "$what: status $status" "$(cat "$work/clock.log")"
    fi
    if cmp -s "$settings" "$work/settings.before" && [ ! -e "$HOME/.config/Orlune/orlune.lock" ]; then
        ok "$what: the settings file as it was, and no lock left"
    else
        not_ok "$what: the settings file changed or the lock stayed" \
            "$(diff "$work/settings.before" "$settings" || true)" "$(ls "$HOME/.config/Orlune")"
    fi
}

# pixels_differ A B [FUZZ]: how many pixels of two pictures differ by more than FUZZ (a percentage,
# "2%") in any of their colours weighed by their opacity, as ImageMagick 6's compare -metric AE
# counts them; nothing when the pictures can't be compared (their sizes differ, say). Counted
# here: ImageMagick 7.1.2's AE is no longer a count of pixels but the mean of its channels'
# counts, a third for a pixel that differs in one colour only.
pixels_differ()
{
    local sizes
    sizes=$(identify -format '%w %h\n' "$1" "$2" 2>/dev/null) || return 0
    [ "$(sed -n 1p <<<"$sizes")" = "$(sed -n 2p <<<"$sizes")" ] || return 0
    # A picture over black has its colours weighed by their opacity.
    convert "$1" "$2" -colorspace sRGB -background black -alpha remove -alpha off \
        -compose difference -composite -separate -evaluate-sequence max \
        -threshold "${3:-0}" -format '%[fx:round(mean * w * h)]\n' info: 2>/dev/null || true
}

# skip_or_fail WHY [DETAIL...]: what this machine can't run (a missing tool, a server or a
# compositor that won't start) is skipped with the status ctest counts as a skip, except under
# CI, where everything must run.
skip_or_fail()
{
    if [ "${CI:-}" = true ]; then
        die "$@"
    fi
    echo "SKIP $1" >&2
    exit 77
}

# wait_until SECONDS COMMAND...: runs the command every 50 ms until it succeeds or that many
# seconds have passed by the clock. The seconds are time, not a
# count of tries: a try that takes a screenshot can take half a second on a loaded machine, and a
# count would stretch the wait past what the test around it allows for (a keyboard tool that
# stays 15 s, say).
wait_until()
{
    local end=$((${EPOCHREALTIME/./} + $1 * 1000000))
    shift
    until "$@"; do
        [ "${EPOCHREALTIME/./}" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# never_within SECONDS COMMAND...: whether the command keeps failing for that many seconds by the
# clock, tried every 50 ms. For what must not happen.
never_within()
{
    local end=$(($(date +%s%N) / 1000000 + $1 * 1000))
    shift
    while [ $(($(date +%s%N) / 1000000)) -lt "$end" ]; do
        ! "$@" || return 1
        sleep 0.05
    done
}

# start_xvfb WIDTH HEIGHT: starts a private X server with a screen of that size and exports
# DISPLAY for it, with a throwaway HOME and runtime folder in $work and the C.UTF-8 locale, so
# that nothing of the user's desktop reaches the clock. Fails when the server does not come up;
# its output is then in $work/xvfb.log.
start_xvfb()
{
    # Xvfb picks a free display itself and writes its number once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "${1}x${2}x24" -nolisten tcp -noreset \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    on_exit+=("kill $! 2>/dev/null")
    await_display 10
}

# await_display SECONDS: waits until an X server started with -displayfd 3 >"$work/display"
# accepts clients, then exports DISPLAY for it and sets up a private session.
await_display()
{
    # shellcheck disable=SC2317  # called by wait_until
    display_written() { [ -s "$work/display" ]; }
    wait_until "$1" display_written || return 1

    DISPLAY=:$(head -n1 "$work/display")
    export DISPLAY
    use_private_session
}

# A throwaway HOME and runtime folder in $work, the C.UTF-8 locale and the xcb platform, and none
# of the user's desktop settings.
use_private_session()
{
    export HOME=$work/home
    export LANG=C.UTF-8
    export XDG_RUNTIME_DIR=$work/runtime
    export QT_QPA_PLATFORM=xcb
    unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE SNAP SNAP_USER_DATA XDG_CONFIG_HOME \
        WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP SESSION_MANAGER \
        QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI QT_ENABLE_HIGHDPI_SCALING
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}
