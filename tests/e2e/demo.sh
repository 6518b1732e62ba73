#!/usr/bin/env bash
# `make run` without a display: tools/run-clock.sh runs the clock in a private X server of its
# own, with a throwaway home, and saves a screenshot. The user's settings stay as they were, no
# lock is left, the screenshot shows the dial, and a clock that fails fails the demo.
#
# usage: demo.sh path/to/orlune
set -euo pipefail

binary=$(realpath "${1:?usage: demo.sh path/to/orlune}")
tools=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../tools")
work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-demo-test.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"

# The user's own settings, as a hand might have left them.
user_home=$work/user
mkdir -p "$user_home/.config/Orlune"
printf '{\n  "cifer": "Квадратные.png",\n  "x": 5,\n  "y": 6,\n  "size": "m",\n  "auto": "off"\n}' \
    >"$user_home/.config/Orlune/clkn.json"
cp "$user_home/.config/Orlune/clkn.json" "$work/settings.before"

demo()
{
    env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME -u SNAP_USER_DATA HOME="$user_home" \
        bash "$tools/run-clock.sh" "$@"
}

status=0
demo "$binary" "$work/shot.png" >"$work/demo.log" 2>&1 || status=$?
if [ "$status" -eq 0 ] && grep -qxF "Screenshot: $work/shot.png" "$work/demo.log"; then
    ok "the demo runs and says where its screenshot is"
else
    not_ok "the demo runs and says where its screenshot is" "status $status" "$(cat "$work/demo.log")"
fi
if cmp -s "$work/settings.before" "$user_home/.config/Orlune/clkn.json" \
    && [ "$(ls -A "$user_home/.config/Orlune")" = clkn.json ]; then
    ok "the user's settings as they were, and no lock left"
else
    not_ok "the user's settings as they were, and no lock left" \
        "$(ls -A "$user_home/.config/Orlune")" "$(cat "$user_home/.config/Orlune/clkn.json")"
fi
# The gold dial of a fresh start, near the top right corner of the private screen: its box is
# the dial's, not the square one's of the user's settings.
read -r face_w face_h < <(convert "$(dirname "$binary")/../share/orlune/Золотые_часы.png" \
    -format '%@\n' info: | sed -E 's/^([0-9]+)x([0-9]+).*/\1 \2/')
shown=$(convert "$work/shot.png" -fuzz 3% -format '%@' info: 2>/dev/null || true)
if [[ $shown =~ ^${face_w}x${face_h}\+ ]]; then
    ok "the screenshot shows the dial of a fresh start ($shown)"
else
    not_ok "the screenshot shows the dial of a fresh start" "what differs from the background: $shown" \
        "the dial: ${face_w}x$face_h"
fi

# A clock that aborts: the demo fails and shows what the clock said.
cat >"$work/aborts" <<'SCRIPT'
#!/bin/sh
echo "a clock that aborts" >&2
kill -ABRT $$
SCRIPT
chmod +x "$work/aborts"
status=0
demo "$work/aborts" "$work/none.png" >"$work/abort.log" 2>&1 || status=$?
if [ "$status" -ne 0 ] && grep -q "a clock that aborts" "$work/abort.log"; then
    ok "a clock that aborts fails the demo (status $status)"
else
    not_ok "a clock that aborts fails the demo" "status $status" "$(cat "$work/abort.log")"
fi
summary
