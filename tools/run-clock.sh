#!/usr/bin/env bash
# Starts the built clock. On a desktop it runs there, with your own settings, until you end it.
# Without a display it runs the clock for a few seconds in a private Xvfb, with a throwaway home
# of its own (your settings and its lock stay as they are), saves a screenshot and says where.
# Fails when the private X server or the clock does.
set -euo pipefail
binary=${1:?usage: run-clock.sh path/to/orlune [screenshot.png]}
screenshot=$(realpath -m "${2:-$(dirname "$binary")/../orlune-screenshot.png}")

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$binary"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-demo.XXXXXX")
xvfb=
clock=
finish()
{
    [ -z "$clock" ] || kill "$clock" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
fail()
{
    echo "run-clock.sh: $1" >&2
    shift
    [ $# -eq 0 ] || printf '%s\n' "$@" >&2
    exit 1
}

# The X server takes a display number no other server has and writes it once it accepts
# connections. -noreset: a server resets when its last client leaves, and the look for the
# clock's window may leave before the clock has connected, which would then find no server.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/display" ] || fail "the private X server did not start" "$(cat "$work/xvfb.log")"
display=:$(head -n 1 "$work/display")

mkdir -m 700 "$work/home" "$work/runtime"
env -u WAYLAND_DISPLAY -u SNAP -u SNAP_USER_DATA -u XDG_CONFIG_HOME DISPLAY="$display" \
    HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" "$binary" 2>"$work/clock.log" &
clock=$!
# Until the clock's window is on the screen, or the clock has ended.
shown() { xwininfo -display "$display" -root -children 2>/dev/null | grep -q '"Orlune"'; }
for _ in $(seq 100); do
    shown && break
    kill -0 "$clock" 2>/dev/null || break
    sleep 0.1
done
if ! shown; then
    status=0
    kill -0 "$clock" 2>/dev/null || wait "$clock" || status=$?
    clock=
    fail "the clock did not show (status $status)" "$(cat "$work/clock.log")"
fi
# A moment for the first seconds to tick.
sleep 2
kill -0 "$clock" 2>/dev/null || fail "the clock ended by itself" "$(cat "$work/clock.log")"
import -display "$display" -window root "$screenshot"
kill -TERM "$clock"
status=0
wait "$clock" || status=$?
clock=
[ "$status" -eq 0 ] || fail "the clock ended with status $status" "$(cat "$work/clock.log")"
echo "No display here: the clock ran in a private Xvfb for a few seconds, with a home of its own."
echo "Screenshot: $screenshot"
