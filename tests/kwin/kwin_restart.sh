#!/usr/bin/env bash
# Crashes KWin under the running clock, as kwin_wayland_wrapper runs it in a Plasma session: the
# wrapper keeps the Wayland socket and starts KWin again. With QT_WAYLAND_RECONNECT set, as
# Plasma 6 sets it for every application, a Qt that can reconnect (6.6 and later) brings the
# clock back as the same desktop widget: a layer surface at its place, on every desktop, out of
# the switcher, in sight with Show Desktop, dragged exactly and with its menu. Without the variable, or with a Qt that can't, the
# clock ends with status 1 and its own line, and never crashes. So it does when KWin hangs first
# and then crashes, with the clock waiting on it for a buffer: Qt can't reconnect from there.
#
# usage: kwin_restart.sh path/to/orlune QT_VERSION path/to/fake_input
set -euo pipefail

binary=$(realpath "${1:?usage: kwin_restart.sh path/to/orlune QT_VERSION}")
qt_version=${2:?usage: kwin_restart.sh path/to/orlune QT_VERSION path/to/fake_input}
fake_tool=$(realpath "${3:?usage: kwin_restart.sh path/to/orlune QT_VERSION path/to/fake_input}")

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-kwin-restart.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"
# shellcheck source=kwin_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/kwin_lib.sh"
clock_pid=
wrapper_pid=
# shellcheck disable=SC2016
on_exit+=('[ -z "$clock_pid" ] || kill "$clock_pid" 2>/dev/null')
# shellcheck disable=SC2016
on_exit+=('[ -z "$wrapper_pid" ] || stop_wrapper')

for tool in kwin_wayland kwin_wayland_wrapper gdbus; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is missing"
done
can_reconnect=false
[ "$(printf '%s\n6.6\n' "$qt_version" | sort -V | head -n1)" = 6.6 ] && can_reconnect=true

# The KWin the wrapper runs now.
kwin_now() { pgrep -P "$wrapper_pid" -x kwin_wayland 2>/dev/null | head -n1; }

stop_wrapper()
{
    local kwin
    kwin=$(kwin_now)
    kill "$wrapper_pid" 2>/dev/null || true
    [ -z "$kwin" ] || kill "$kwin" 2>/dev/null || true
    # shellcheck disable=SC2317  # called by wait_until
    kwin_gone() { [ -z "$kwin" ] || ! kill -0 "$kwin" 2>/dev/null; }
    wait_until 10 kwin_gone || kill -9 "$kwin" 2>/dev/null || true
    wait "$wrapper_pid" 2>/dev/null || true
    wrapper_pid=
}

# start_wrapper: KWin under kwin_wayland_wrapper, on its own bus, with XWayland.
start_wrapper()
{
    local runtime=$work/kwin-runtime home=$work/kwin-home
    rm -rf "$runtime" "$home" "$work/kwin-env" "$work/kwin-bus"
    mkdir -m 700 "$runtime"
    mkdir -p "$home/.config" "$work/bin"
    # Debian gives kwin_wayland a capability that a container may refuse at exec; the wrapper
    # finds this copy first.
    [ -e "$work/bin/kwin_wayland" ] || cp "$(command -v kwin_wayland)" "$work/bin/kwin_wayland"
    printf '[Desktops]\nNumber=2\nRows=1\n' >"$home/.config/kwinrc"
    printf '[Daemon]\nAutolock=false\nLockOnResume=false\n' >"$home/.config/kscreenlockerrc"
    [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || true
    cat >"$work/kwin-session.sh" <<'SESSION'
#!/bin/sh
env | grep -E '^(DISPLAY|XAUTHORITY|WAYLAND_DISPLAY)=' >"$(dirname "$0")/kwin-env.new"
mv "$(dirname "$0")/kwin-env.new" "$(dirname "$0")/kwin-env"
SESSION
    chmod +x "$work/kwin-session.sh"
    # shellcheck disable=SC2016  # expanded by that shell
    env -i PATH="$work/bin:$PATH" HOME="$home" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 \
        KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES='kwin_scripting.debug=true' \
        dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$1/kwin-bus"
            exec kwin_wayland_wrapper --virtual --width "$2" --height "$3" --xwayland \
                --no-lockscreen "$1/kwin-session.sh"' \
        sh "$work" "$kwin_width" "$kwin_height" >"$work/kwin.log" 2>&1 &
    local session=$!
    # shellcheck disable=SC2317  # called by wait_until
    up() { [ -s "$work/kwin-bus" ] && [ -s "$work/kwin-env" ]; }
    wait_until 30 up || return 1
    wrapper_pid=$(pgrep -P "$session" -x kwin_wayland_wr | head -n1) \
        || wrapper_pid=$(pgrep -P "$session" | head -n1)
    [ -n "$wrapper_pid" ] || return 1
    DBUS_SESSION_BUS_ADDRESS=$(cat "$work/kwin-bus")
    export DBUS_SESSION_BUS_ADDRESS
    unset DISPLAY XAUTHORITY
    local line
    while read -r line; do export "${line?}"; done <"$work/kwin-env"
    export XDG_RUNTIME_DIR=$runtime
    # shellcheck disable=SC2317  # called by wait_until
    scripting_up() { gdbus introspect --session -d org.kde.KWin -o /Scripting >/dev/null 2>&1; }
    wait_until 10 scripting_up
}

# The clock's main thread waits in a poll without a timeout (-1, which the kernel reads as an
# int): the toolkit's blocking read for a free buffer. Its event loop always has the next tick to
# wake for.
waits_for_buffer()
{
    local call timeout
    read -r call _ _ timeout _ <"/proc/$clock_pid/syscall" || return 1
    case $(uname -m) in
        x86_64) { [ "$call" = 7 ] && [[ $timeout =~ ^0x(ffffffff)?ffffffff$ ]]; } \
            || { [ "$call" = 271 ] && [ "$timeout" = 0x0 ]; } ;;
        aarch64) [ "$call" = 73 ] && [ "$timeout" = 0x0 ] ;;
        *) skip_or_fail "no poll to look for on $(uname -m)" ;;
    esac
}

# crash WHAT RECONNECT [hangs]: KWin crashes under the clock and the wrapper starts it again;
# with "hangs", KWin stops first, until the clock waits on it for a buffer to paint into.
crash()
{
    local what=$1 reconnect=$2 hangs=${3:-}
    [ -z "$reconnect" ] || what="$what, QT_WAYLAND_RECONNECT=$reconnect"
    start_wrapper || skip_or_fail "KWin did not start under its wrapper" \
        "$(tail -n 20 "$work/kwin.log")"
    [ -n "${version_said:-}" ] \
        || { echo "# KWin $("$work/bin/kwin_wayland" --version | awk '{ print $2 }'), Qt $qt_version"; version_said=1; }
    export HOME=$work/home LANG=C.UTF-8
    rm -rf "$HOME"
    mkdir -p "$HOME"
    local environment=(env -u QT_WAYLAND_RECONNECT -u QT_QPA_PLATFORM
        -u QT_WAYLAND_FRAME_CALLBACK_TIMEOUT)
    [ -z "$reconnect" ] || environment+=(QT_WAYLAND_RECONNECT="$reconnect")
    # A compositor that stops answering is soon taken for one that doesn't show the window, and
    # the toolkit stops painting; told to wait long for that, it paints on into the buffers the
    # stopped KWin holds until none is left, as with a compositor that holds them and answers.
    [ -z "$hangs" ] || environment+=(QT_WAYLAND_FRAME_CALLBACK_TIMEOUT=600000)
    "${environment[@]}" "$binary" >"$work/clock.log" 2>&1 &
    clock_pid=$!
    local clock
    # shellcheck disable=SC2317  # called by kwin_wait
    shown() { clock=$(window_of "$clock_pid"); [ -n "$clock" ] && [ "$(field "$clock" w)" -gt 0 ]; }
    kwin_wait 30 shown || die "$what: KWin doesn't show the clock"
    local settings=$HOME/.config/Orlune/clkn.json
    cp "$settings" "$work/settings.before"
    local place
    place="$(field "$clock" x) $(field "$clock" y)"

    local crashed
    crashed=$(kwin_now)
    if [ -n "$hangs" ]; then
        kill -STOP "$crashed"
        wait_until 30 waits_for_buffer || die "$what: the clock does not wait on the stopped KWin"
        kill -KILL "$crashed"
    else
        kill -SEGV "$crashed"
    fi
    # shellcheck disable=SC2317  # called by wait_until
    restarted() { local now; now=$(kwin_now); [ -n "$now" ] && [ "$now" != "$crashed" ]; }
    wait_until 30 restarted || die "$what: the wrapper did not start KWin again"
    # shellcheck disable=SC2317  # called by wait_until
    scripting_up() { gdbus introspect --session -d org.kde.KWin -o /Scripting >/dev/null 2>&1; }
    wait_until 30 scripting_up || die "$what: KWin did not come back"

    if [ -n "$reconnect" ] && [ "$can_reconnect" = true ] && [ -z "$hangs" ]; then
        if ! kwin_wait 30 shown; then
            not_ok "$what: the clock is back after KWin's restart" "$(cat "$work/clock.log")"
            stop_clock
            stop_wrapper
            return
        fi
        ok "$what: the clock is back after KWin's restart"
        local found
        found="$(field "$clock" x) $(field "$clock" y)"
        if [ "$found" = "$place" ] && [ "$(field "$clock" popup)" = 0 ]; then
            ok "$what: at its place ($found)"
        else
            not_ok "$what: at its place" "($place) before, KWin's window now: $clock"
        fi
        for flag in all_desktops skip_switcher skip_taskbar skip_pager; do
            if [ "$(field "$clock" "$flag")" = 1 ]; then
                ok "$what: KWin has the clock $flag"
            else
                not_ok "$what: KWin has the clock $flag" "KWin's window: $clock"
            fi
        done
        show_desktop on || die "$what: Show Desktop does not switch on"
        # shellcheck disable=SC2317  # called by kwin_wait
        in_sight() { clock=$(window_of "$clock_pid") && [ "$(field "$clock" hidden)" = 0 ] \
            && [ "$(field "$clock" minimized)" = 0 ]; }
        if kwin_wait 10 in_sight; then
            ok "$what: in sight with Show Desktop"
        else
            not_ok "$what: in sight with Show Desktop" "KWin's window: $clock"
        fi
        show_desktop off || true
        # A pointer of the KWin that runs now: a left drag from the dial's centre by (-300, 150)
        # in small steps, then a right click there.
        start_fake_input "$fake_tool" || die "$what: fake_input did not start"
        local x y cx cy clock_id
        clock_id=$(field "$clock" id)
        read -r x y <<<"$found"
        cx=$((x + $(field "$clock" w) / 2))
        cy=$((y + $(field "$clock" h) / 2))
        local moves=("abs $cx $cy" "sleep 50" "press left" "sleep 50") i
        for ((i = 1; i <= 20; i++)); do moves+=("rel -15 $((i % 2 ? 8 : 7))" "sleep 15"); done
        fake "${moves[@]}" "sleep 100" "release left" "sleep 100"
        # shellcheck disable=SC2317  # called by kwin_wait
        dragged() { clock=$(window_of "$clock_pid" "$clock_id") \
            && [ "$(field "$clock" x) $(field "$clock" y)" = "$((x - 300)) $((y + 150))" ]; }
        if kwin_wait 5 dragged; then
            ok "$what: a drag by (-300, 150) ends there"
        else
            not_ok "$what: a drag by (-300, 150) ends there" "from ($found); KWin's window: $clock"
        fi
        fake "abs $((cx - 300)) $((cy + 150))" "sleep 50" "press right" "sleep 50" "release right"
        local menu=
        # shellcheck disable=SC2317  # called by kwin_wait
        menu_open() { menu=$(window_of "$clock_pid" "-$clock_id"); [ -n "$menu" ]; }
        if kwin_wait 5 menu_open; then
            ok "$what: a right click opens its menu"
        else
            not_ok "$what: a right click opens its menu" "$(kwin_windows)"
        fi
        kill "$FAKE_INPUT_PID" 2>/dev/null || true
        stop_clock
        if cmp -s "$settings" "$work/settings.before"; then
            ok "$what: the settings file as it was"
        else
            not_ok "$what: the settings file changed" \
                "$(diff "$work/settings.before" "$settings" || true)"
        fi
    else
        expect_clean_end "$what" 30 \
            "^Orlune: the Wayland compositor has gone[^"$'\n'"]*; the clock ends\$" || true
    fi
    stop_wrapper
}

crash "KWin crashes" ""
crash "KWin crashes" 1
crash "KWin hangs, then crashes" 1 hangs
summary
