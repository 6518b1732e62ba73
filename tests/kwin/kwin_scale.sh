#!/usr/bin/env bash
# Changes the scale of a headless KWin's virtual output under the running clock, as a user does in
# Plasma's display settings (kscreen-doctor output.NAME.scale.S): after each change the clock must
# stay the same layer surface at its place and logical size, and draw into buffers made for the
# new scale (250 x scale pixels square, shown at 250x250), as a clock started there does. KWin's
# screenshot interface needs its OpenGL renderer, which a headless KWin may not have: the buffers
# the clock gives KWin are read from the Wayland protocol's log instead (WAYLAND_DEBUG).
#
# usage: kwin_scale.sh path/to/orlune
# Runs on KWin 6; KWin 5.27 is left out (exit 77).
set -euo pipefail

binary=$(realpath "${1:?usage: kwin_scale.sh path/to/orlune}")

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-kwin-scale.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
# shellcheck source=kwin_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/kwin_lib.sh"
clock_pid=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')

start_kwin || skip_or_fail "KWin did not start" "$(tail -n 20 "$work/kwin.log")"
version=$(kwin_version)
echo "# KWin $version"
if [ "${version%%.*}" -lt 6 ]; then
    echo "SKIP the scale of KWin $version's virtual output is changed on KWin 6 only" >&2
    exit 77
fi
command -v kscreen-doctor >/dev/null || skip_or_fail "kscreen-doctor is missing"

export HOME=$work/home LANG=C.UTF-8
mkdir -p "$HOME/.config/Orlune"
printf '{\n  "cifer": "%s",\n  "x": 100,\n  "y": 50,\n  "size": "b",\n  "auto": "off"\n}' \
    '\u0417\u043e\u043b\u043e\u0442\u044b\u0435_\u0447\u0430\u0441\u044b.png' \
    >"$HOME/.config/Orlune/clkn.json"

# kscreen-doctor reads and sets KWin's outputs through its Wayland protocol.
doctor() { env -u DISPLAY QT_QPA_PLATFORM=wayland timeout 20 kscreen-doctor "$@" 2>&1 | sed 's/\x1b\[[0-9;]*m//g'; }
output=$(doctor -o | awk '$1 == "Output:" { print $3; exit }')
[ -n "$output" ] || die "kscreen-doctor sees no output of KWin's" "$(doctor -o)"

env -u QT_QPA_PLATFORM WAYLAND_DEBUG=1 "$binary" >"$work/clock.log" 2>&1 &
clock_pid=$!
clock=
# shellcheck disable=SC2317  # called by kwin_wait
shown() { clock=$(window_of "$clock_pid"); [ -n "$clock" ] && [ "$(field "$clock" w)" -gt 0 ]; }
kwin_wait 20 shown || die "the clock did not appear"
surface=$(field "$clock" id)
layer=$(field "$clock" layer)

# last_buffer: "W H" of the latest buffer the clock made, and the size it is shown at.
last_buffer()
{
    local made shown
    made=$(grep -aoE 'wl_shm_pool#[0-9]+\.create_buffer\(new id wl_buffer#[0-9]+, [0-9]+, [0-9]+, [0-9]+' \
        "$work/clock.log" | tail -n1 | sed -E 's/.*, ([0-9]+), ([0-9]+)$/\1 \2/')
    shown=$(grep -aoE 'wp_viewport#[0-9]+\.set_destination\([0-9]+, [0-9]+\)' "$work/clock.log" \
        | tail -n1 | sed -E 's/.*\(([0-9]+), ([0-9]+)\)$/\1 \2/')
    echo "$made shown at $shown"
}

for scale in 1.5 2 1; do
    doctor "output.$output.scale.$scale" >"$work/doctor.log" || true
    # shellcheck disable=SC2317  # called by kwin_wait
    scale_set() { doctor -o | grep -Eq "Scale: $scale\$"; }
    kwin_wait 10 scale_set || die "kscreen-doctor did not set the scale to $scale" \
        "$(cat "$work/doctor.log")" "$(doctor -o | grep -E 'Scale|Geometry')"
    side=$(awk "BEGIN { print int(250 * $scale + 0.5) }")
    expected="$side $side shown at 250 250"
    found=
    # shellcheck disable=SC2317  # called by kwin_wait
    follows() { found=$(last_buffer); [ "$found" = "$expected" ]; }
    if kwin_wait 10 follows; then
        ok "the output's scale changed to $scale: buffers of $found"
    else
        not_ok "the output's scale changed to $scale: the clock's buffers" \
            "expected $expected, found ${found:-none}"
    fi
    clock=$(window_of "$clock_pid")
    place="$(field "$clock" x) $(field "$clock" y) $(field "$clock" w) $(field "$clock" h)"
    if [ "$(field "$clock" id)" = "$surface" ] && [ "$place" = "100 50 250 250" ] \
        && [ "$(field "$clock" layer)" = "$layer" ]; then
        ok "the output's scale changed to $scale: the same layer surface at (100, 50), 250x250"
    else
        not_ok "the output's scale changed to $scale: the same layer surface at (100, 50), 250x250" \
            "found: $clock"
    fi
done
stop_clock
summary
