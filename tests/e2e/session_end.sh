#!/usr/bin/env bash
# The end of a session: SIGTERM, which a session manager sends at logout, and SIGINT, Ctrl+C in
# the terminal the clock was started from, end it as Exit does: status 0, the settings file as it
# was, and no lock left for the next start.
#
# usage: session_end.sh path/to/orlune
# Needs Xvfb and xdotool.
set -euo pipefail

binary=$(realpath "${1:?usage: session_end.sh path/to/orlune}")
work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-end.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
clock_pid=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill -9 "$clock_pid" 2>/dev/null')

start_xvfb 1280 800 || die "Xvfb did not start" "$(cat "$work/xvfb.log")"
settings=$HOME/.config/Orlune/clkn.json

# end_by SIGNAL WHAT
end_by()
{
    local signal=$1 what=$2 status=0
    # As from a terminal: a script's background command ignores SIGINT, unless told otherwise.
    env --default-signal=INT "$binary" >"$work/clock.log" 2>&1 &
    clock_pid=$!
    # shellcheck disable=SC2317  # called by wait_until
    clock_window() { xdotool search --onlyvisible --pid "$clock_pid" --name '^Orlune$' >/dev/null 2>&1; }
    wait_until 20 clock_window || die "$what: the clock's window did not show"
    cp "$settings" "$work/settings.before"
    kill "-$signal" "$clock_pid"
    # shellcheck disable=SC2317  # called by wait_until
    clock_ended() { ! kill -0 "$clock_pid" 2>/dev/null; }
    if ! wait_until 20 clock_ended; then
        not_ok "$what: the clock still runs 20 s after SIG$signal"
        stop_clock
        return
    fi
    wait "$clock_pid" || status=$?
    clock_pid=
    if [ "$status" -eq 0 ]; then
        ok "$what: status 0"
    else
        not_ok "$what: status $status" "$(cat "$work/clock.log")"
    fi
    if cmp -s "$settings" "$work/settings.before" && [ ! -e "$HOME/.config/Orlune/orlune.lock" ]
    then
        ok "$what: the settings file as it was, and no lock left"
    else
        not_ok "$what: the settings file changed or the lock stayed" \
            "$(diff "$work/settings.before" "$settings" || true)" "$(ls "$HOME/.config/Orlune")"
    fi
}

end_by TERM "the session ends (SIGTERM)"
end_by INT "Ctrl+C in the terminal (SIGINT)"

# A clock started with SIGINT ignored (nohup, a script's background) keeps ignoring it.
"$binary" >"$work/clock.log" 2>&1 &
clock_pid=$!
# shellcheck disable=SC2317  # called by wait_until
clock_window() { xdotool search --onlyvisible --pid "$clock_pid" --name '^Orlune$' >/dev/null 2>&1; }
wait_until 20 clock_window || die "SIGINT ignored: the clock's window did not show"
kill -INT "$clock_pid"
# shellcheck disable=SC2317  # called by never_within
clock_ended() { ! kill -0 "$clock_pid" 2>/dev/null; }
if never_within 2 clock_ended; then
    ok "started with SIGINT ignored, the clock runs on after SIGINT"
else
    not_ok "started with SIGINT ignored, the clock runs on after SIGINT" "$(cat "$work/clock.log")"
fi
stop_clock
summary
