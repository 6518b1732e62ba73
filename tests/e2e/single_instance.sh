#!/usr/bin/env bash
# One clock per settings file: a second start with the same settings leaves the running clock as
# it is and ends at once, a lock left by a killed clock doesn't keep the next one from starting,
# and clocks with other settings folders (another HOME, a snap) run side by side.
#
# usage: single_instance.sh path/to/orlune
# Needs Xvfb and xdotool (packages xvfb, xdotool).
set -euo pipefail

binary=${1:?usage: single_instance.sh path/to/orlune}
[ -x "$binary" ] || { echo "single_instance: $binary is not an executable" >&2; exit 1; }
binary=$(realpath "$binary")

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-single.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
pids=()
# shellcheck disable=SC2016
on_exit+=('for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done')

start_xvfb 1280 800 || die "Xvfb did not start" "$(cat "$work/xvfb.log")"
home=$HOME

# start NAME [VARIABLE=VALUE...]: starts a clock in the background with these variables;
# its process id goes to pid_NAME, its output to $work/NAME.log.
start()
{
    local name=$1
    shift
    env "$@" "$binary" >"$work/$name.log" 2>&1 &
    pids+=($!)
    printf -v "pid_$name" %s $!
}

shown() { [ -n "$(xdotool search --onlyvisible --pid "$1" --name '^Orlune$' 2>/dev/null)" ]; }
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }
lines() { grep -c '' "$1" || true; }

# --- a second start with the same settings ---------------------------------------------------

start first
# shellcheck disable=SC2154  # set by start
wait_until 10 shown "$pid_first" || die "the first clock shows its window"
settings=$home/.config/Orlune/clkn.json
before=$(cat "$settings")

start second
# shellcheck disable=SC2154
if wait_until 10 ended "$pid_second"; then
    status=0
    wait "$pid_second" || status=$?
    if [ "$status" -eq 0 ] && [ "$(lines "$work/second.log")" -eq 1 ] \
        && grep -q 'already running' "$work/second.log"; then
        ok "a second start with the same settings ends with status 0 and says so in one line"
    else
        not_ok "a second start with the same settings ends with status 0 and says so in one line" \
            "status $status" "$(cat "$work/second.log")"
    fi
else
    not_ok "a second start with the same settings ends at once" "it still runs after 10 s"
fi
windows=$(xdotool search --onlyvisible --name '^Orlune$' 2>/dev/null | wc -l)
if running "$pid_first" && shown "$pid_first" && [ "$windows" -eq 1 ] \
    && [ "$(cat "$settings")" = "$before" ]; then
    ok "the first clock goes on as it was, alone on the screen, its settings untouched"
else
    not_ok "the first clock goes on as it was, alone on the screen, its settings untouched" \
        "running: $(running "$pid_first" && echo yes || echo no), clock windows: $windows" \
        "settings before: $before" "settings after: $(cat "$settings")"
fi

# --- a clock that was killed -----------------------------------------------------------------

kill -9 "$pid_first"
wait "$pid_first" 2>/dev/null || true
lock=$home/.config/Orlune/orlune.lock
[ -e "$lock" ] || not_ok "a killed clock leaves its lock file behind" "no $lock"
start after_kill
# shellcheck disable=SC2154
if wait_until 10 shown "$pid_after_kill" && running "$pid_after_kill"; then
    ok "the lock left by a killed clock doesn't keep the next start from showing its clock"
else
    not_ok "the lock left by a killed clock doesn't keep the next start from showing its clock" \
        "$(cat "$work/after_kill.log")"
fi

# --- other settings folders ------------------------------------------------------------------

mkdir -p "$work/other-home" "$work/snap-data"
start other_home HOME="$work/other-home"
start snap SNAP_USER_DATA="$work/snap-data" SNAP=/snap/orlune/1
# shellcheck disable=SC2154
for name in other_home snap; do
    pid_var=pid_$name
    if wait_until 10 shown "${!pid_var}" && running "${!pid_var}" \
        && running "$pid_after_kill"; then
        ok "a clock with its own settings folder ($name) runs beside the other"
    else
        not_ok "a clock with its own settings folder ($name) runs beside the other" \
            "$(cat "$work/$name.log")"
    fi
done

summary
