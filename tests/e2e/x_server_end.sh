#!/usr/bin/env bash
# Ends the X server under the running clock, as at the end of an X session: the clock must end
# with status 1 and its own one line on stderr, not crash, and leave the settings file as it was.
# Once with the server told to end (SIGTERM) and once killed outright.
#
# usage: x_server_end.sh path/to/orlune
# Needs Xvfb and xdotool.
set -euo pipefail

binary=$(realpath "${1:?usage: x_server_end.sh path/to/orlune}")
for tool in Xvfb xdotool cmp; do
    command -v "$tool" >/dev/null || { echo "x_server_end: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-xend.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
clock_pid=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')

gone_line='Orlune: the X server has gone; the clock ends'

# end_server WHAT SIGNAL
end_server()
{
    local what=$1 signal=$2
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    local server=$!
    on_exit+=("kill $server 2>/dev/null")
    await_display 10 || die "$what: Xvfb did not start" "$(cat "$work/xvfb.log")"

    "$binary" >"$work/clock.out" 2>"$work/clock.log" &
    clock_pid=$!
    # shellcheck disable=SC2317  # called by wait_until
    clock_window() { xdotool search --name '^Orlune$' >/dev/null 2>&1; }
    wait_until 20 clock_window || die "$what: the clock's window did not show"
    local settings=$HOME/.config/Orlune/clkn.json
    cp "$settings" "$work/settings.before"

    kill "-$signal" "$server"
    # Its start line, then the line that says why it ended; nothing of the toolkit's about it.
    expect_clean_end "$what" 20 "^$gone_line\$" || return 0
    wait "$server" 2>/dev/null || true
}

end_server "the X server ends" TERM
end_server "the X server is killed" KILL
summary
