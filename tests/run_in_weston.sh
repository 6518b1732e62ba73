#!/usr/bin/env bash
# Runs a command as a native Wayland client of a private headless weston, a compositor without
# layer shell: run_in_weston.sh COMMAND... Exits 77 (skipped) when weston can't start, except
# under CI, where that is a failure.
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-weston.XXXXXX")
weston_pid=
cleanup()
{
    [ -z "$weston_pid" ] || kill "$weston_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cannot_start()
{
    echo "run_in_weston: $1" >&2
    [ -s "$work/weston.log" ] && tail -n 20 "$work/weston.log" >&2
    [ "${CI:-}" = true ] && exit 1
    echo "run_in_weston: skipped, no compositor to run in" >&2
    exit 77
}

command -v weston >/dev/null || cannot_start "weston is not installed"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --use-pixman --socket=orlune-test --width=1280 \
    --height=800 --idle-time=0 --no-config >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/orlune-test" ] && break
    kill -0 "$weston_pid" 2>/dev/null || cannot_start "weston ended at start"
    sleep 0.05
done
[ -S "$XDG_RUNTIME_DIR/orlune-test" ] || cannot_start "weston opened no socket"

export WAYLAND_DISPLAY=orlune-test QT_QPA_PLATFORM=wayland
unset DISPLAY
"$@"
