#!/usr/bin/env bash
# Starts the built clock. Without a display it runs the clock for a few seconds in a private
# Xvfb, saves a screenshot and says where.
set -euo pipefail
binary=${1:?usage: run-clock.sh path/to/orlune [screenshot.png]}
screenshot=${2:-$(dirname "$binary")/../orlune-screenshot.png}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$binary"
fi

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

DISPLAY=$display "$binary" &
clock=$!
sleep 3
DISPLAY=$display import -window root "$screenshot"
kill $clock 2>/dev/null || true
wait $clock 2>/dev/null || true
echo "No display here: the clock ran in a private Xvfb for 3 seconds."
echo "Screenshot: $(realpath "$screenshot")"
