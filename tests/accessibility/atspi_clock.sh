#!/usr/bin/env bash
# Runs the built clock with an accessibility bus, as on a desktop where a screen reader runs, and
# reads it with an AT-SPI client (atspi_clock.py): what the clock is and the time it says, the
# time again once the minute has changed, the menu by keyboard and the About window.
#
# usage: atspi_clock.sh path/to/orlune x11
#        atspi_clock.sh path/to/orlune sway path/to/virtual_pointer
# x11 runs the clock on a private Xvfb, sway as a layer surface in a headless sway. The clock's
# time is set a little before a full minute with libfaketime. Exits 77 (skipped) when a tool is
# missing or sway can't start, except under CI, where that is a failure.
set -euo pipefail

binary=$(realpath "${1:?usage: atspi_clock.sh path/to/orlune x11|sway [virtual_pointer]}")
display=${2:?usage: atspi_clock.sh path/to/orlune x11|sway [virtual_pointer]}
faces=$(dirname "$binary")/../share/orlune
here=$(dirname "${BASH_SOURCE[0]}")
reader=(/usr/bin/python3 "$here/atspi_clock.py")

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-atspi.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$here/../xvfb_lib.sh"

launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || skip_or_fail "at-spi-bus-launcher is missing (at-spi2-core)"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null \
    || skip_or_fail "python3 can't load Atspi (python3-gi, gir1.2-atspi-2.0)"
for tool in faketime dbus-daemon identify; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
done

# --- the display ----------------------------------------------------------------------------

width=1280
height=800
case $display in
    x11)
        for tool in xdotool openbox; do
            command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
        done
        start_xvfb "$width" "$height" || die "Xvfb did not start" "$(cat "$work/xvfb.log")"
        # A window manager, which gives the clock the keyboard when it is clicked.
        XDG_CONFIG_HOME=$work/wm-config openbox --sm-disable >"$work/wm.log" 2>&1 &
        on_exit+=("kill $! 2>/dev/null")
        # shellcheck disable=SC2317  # called by wait_until
        wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
        wait_until 20 wm_running || die "openbox did not start" "$(cat "$work/wm.log")"
        key_command='xdotool key "$0"'
        # The dial's middle, wherever the window manager put the clock.
        # shellcheck disable=SC2016
        click_command='eval "$(xdotool search --onlyvisible --name "^Orlune\$" getwindowgeometry --shell | head -n 6)"
            xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1'
        ;;
    sway)
        pointer_tool=$(realpath "${3:?usage: atspi_clock.sh path/to/orlune sway path/to/virtual_pointer}")
        for tool in sway wtype; do
            command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
        done
        # shellcheck source=../e2e/sway_lib.sh
        source "$here/../e2e/sway_lib.sh"
        printf 'output * bg #203040 solid_color\noutput HEADLESS-1 resolution %sx%s\nxwayland disable\n' \
            "$width" "$height" >"$work/sway.config"
        use_private_session
        unset DISPLAY QT_QPA_PLATFORM
        start_sway_with 1
        # wtype's keyboard exists only while it runs: each stays a while after its key, so that
        # a clock slow to read it still gets it.
        # shellcheck disable=SC2016
        key_command='wtype -s 300 -k "$0" -s 3000 >/dev/null 2>&1 &'
        # The dial's middle where a fresh clock stands, near the output's top right corner.
        read -r face_w face_h < <(identify -format '%w %h\n' "$faces/Золотые_часы.png")
        click_command=$(printf '%q ' "$pointer_tool" "$width" "$height" \
            move $((width - 510 + face_w / 2)) $((10 + face_h / 2)) \
            wait 50 press left wait 50 release left wait 200)
        ;;
    *) echo "atspi_clock.sh: x11 or sway?" >&2; exit 2 ;;
esac

# --- the accessibility bus ------------------------------------------------------------------

# A session bus of its own, and on it the accessibility bus's launcher, as a desktop session
# starts them. On X11 the launcher also names the bus on the root window, where Qt 5 looks.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" \
    >"$work/dbus.log" 2>&1 &
on_exit+=("kill $! 2>/dev/null")
# shellcheck disable=SC2317  # called by wait_until
bus_written() { [ -s "$work/bus" ]; }
wait_until 10 bus_written || die "the session bus did not start" "$(cat "$work/dbus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
on_exit+=("kill $! 2>/dev/null")
# shellcheck disable=SC2317  # called by wait_until
a11y_bus_up()
{
    gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.a11y.Bus.GetAddress \
        >/dev/null 2>&1
}
wait_until 10 a11y_bus_up || die "the accessibility bus did not start" "$(cat "$work/launcher.log")"
if [ "$display" = x11 ]; then
    # shellcheck disable=SC2317  # called by wait_until
    bus_on_root() { xprop -root AT_SPI_BUS 2>/dev/null | grep -q unix:; }
    wait_until 10 bus_on_root || die "the accessibility bus is not named on the root window"
fi

# --- the clock ------------------------------------------------------------------------------

# Where a screen reader runs, Qt's bridge is on; this turns it on without one.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 TZ=UTC

# Twenty seconds before a full minute, on the clock's time alone: its timers and everything else
# keep the machine's time. libfaketime comes first in a sanitizer build too.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
status=0
FAKETIME_DONT_FAKE_MONOTONIC=1 "${reader[@]}" 10:41 10:42 \
    "$click_command" "$key_command" "$work/clock.log" \
    faketime -f "@2026-12-17 10:41:40" "$binary" >"$work/reader.out" 2>"$work/reader.err" \
    || status=$?
while IFS= read -r line; do
    case $line in
        "ok   "*) ok "$display: ${line#ok   }" ;;
        "FAIL "*) not_ok "$display: ${line#FAIL }" ;;
        *) echo "$line" >&2 ;;
    esac
done < <(cat "$work/reader.out" "$work/reader.err")
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    not_ok "$display: the AT-SPI client ends well" "status $status"
fi
[ "$failed" -eq 0 ] || sed 's/^/     clock: /' "$work/clock.log" >&2
summary
