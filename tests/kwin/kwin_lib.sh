# A private headless KWin for the end-to-end tests, and what they ask it: start it with its own
# session bus, runtime folder and XWayland, list its windows through a KWin script, switch Show
# Desktop, take pictures of its screen, and put up the windows a desktop has besides the clock (a
# desktop window below everything and an application that has the keyboard). Source after
# tests/xvfb_lib.sh, with work set.
# shellcheck shell=bash disable=SC2154  # work comes from the script that sources this

kwin_width=1920
kwin_height=1080
kwin_pid=
application_pid=
kwin_lib_dir=$(dirname "${BASH_SOURCE[0]}")

# start_kwin: starts KWin on a virtual output of kwin_width x kwin_height, with XWayland, and
# exports what its clients need: WAYLAND_DISPLAY (the socket's path), DISPLAY and XAUTHORITY of
# its XWayland, DBUS_SESSION_BUS_ADDRESS of its bus. Fails when it doesn't come up within 30
# seconds; its output is in $work/kwin.log, where the scripts' lines go too.
start_kwin()
{
    command -v kwin_wayland >/dev/null || return 1
    # Debian gives kwin_wayland the capability to raise its limits, which a container may refuse
    # to grant at exec ("Operation not permitted"); a copy has none and does without.
    cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
    local runtime=$work/kwin-runtime home=$work/kwin-home
    mkdir -m 700 "$runtime"
    mkdir -p "$home/.config"
    # Two virtual desktops, so that "on all desktops" means something; no screen locking, which
    # would take the pointer after a few idle minutes.
    printf '[Desktops]\nNumber=2\nRows=1\n' >"$home/.config/kwinrc"
    printf '[Daemon]\nAutolock=false\nLockOnResume=false\n' >"$home/.config/kscreenlockerrc"
    # KWin 6 puts XWayland's socket into /tmp/.X11-unix but doesn't make that folder, which a
    # fresh system (a chroot, a container) may not have yet; an X server makes it so.
    [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || true
    # KWin starts this once its XWayland is ready, with the environment its clients get.
    cat >"$work/kwin-session.sh" <<'SESSION'
#!/bin/sh
env | grep -E '^(DISPLAY|XAUTHORITY)=' >"$(dirname "$0")/kwin-env.new"
mv "$(dirname "$0")/kwin-env.new" "$(dirname "$0")/kwin-env"
SESSION
    chmod +x "$work/kwin-session.sh"
    # dbus-run-session gives KWin a bus of its own, which ends with it; the shell in between
    # tells where the bus is and which process is KWin.
    # shellcheck disable=SC2016  # expanded by that shell
    env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 \
        KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
        QT_LOGGING_RULES='kwin_scripting.debug=true' \
        dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$1/kwin-bus"
            echo $$ >"$1/kwin.pid"
            exec "$1/kwin_wayland" --virtual --width "$2" --height "$3" --socket orlune-kwin \
                --xwayland --no-lockscreen "$1/kwin-session.sh"' \
        sh "$work" "$kwin_width" "$kwin_height" >"$work/kwin.log" 2>&1 &
    # shellcheck disable=SC2016
    on_exit+=('[ -z "$kwin_pid" ] || stop_kwin')
    # shellcheck disable=SC2317  # called by wait_until
    kwin_up() { [ -s "$work/kwin.pid" ] && [ -s "$work/kwin-bus" ] && [ -s "$work/kwin-env" ]; }
    if ! wait_until 30 kwin_up; then
        [ -s "$work/kwin.pid" ] && kwin_pid=$(cat "$work/kwin.pid")
        return 1
    fi
    kwin_pid=$(cat "$work/kwin.pid")
    export WAYLAND_DISPLAY=$runtime/orlune-kwin
    DBUS_SESSION_BUS_ADDRESS=$(cat "$work/kwin-bus")
    export DBUS_SESSION_BUS_ADDRESS
    # Not the X server that the test itself may run under (make test's Xvfb).
    unset DISPLAY XAUTHORITY
    local line
    while read -r line; do export "${line?}"; done <"$work/kwin-env"
    [ -n "${DISPLAY:-}" ] || { echo "KWin started without XWayland" >>"$work/kwin.log"; return 1; }
    # The scripting interface is the last thing the tests need.
    # shellcheck disable=SC2317  # called by wait_until
    scripting_up() { gdbus introspect --session -d org.kde.KWin -o /Scripting >/dev/null 2>&1; }
    wait_until 10 scripting_up
}

# KWin ends its XWayland itself; the bus ends with the shell KWin replaced.
stop_kwin()
{
    kill "$kwin_pid" 2>/dev/null || return 0
    local tries=40
    while kill -0 "$kwin_pid" 2>/dev/null && [ $((tries -= 1)) -gt 0 ]; do sleep 0.05; done
    kill -9 "$kwin_pid" 2>/dev/null || true
    kwin_pid=
}

kwin_version() { "$work/kwin_wayland" --version 2>/dev/null | awk '{ print $2 }'; }

# kwin_script JAVASCRIPT: runs the script in KWin and prints the lines it printed, without their
# marks. A script prints with emit(TEXT); it is wrapped so that the end can be seen in KWin's
# log, which is where print() writes.
kwin_script()
{
    # Often called in a subshell: the file's name, not a counter, keeps the marks apart.
    local file tag id
    file=$(mktemp "$work/script-XXXXXX.js")
    tag=orlune-$(basename "$file" .js)
    cat >"$file" <<SCRIPT
(function () {
    function emit(text) { print("$tag " + text); }
    try {
$1
    } catch (error) {
        emit("error " + error);
    }
    print("$tag end");
})();
SCRIPT
    id=$(gdbus call --session -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.loadScript \
        "$file" "$tag" | tr -dc '0-9') || return 1
    # KWin 6 names a script's object /Scripting/ScriptN, 5.27 /N.
    gdbus call --session -d org.kde.KWin -o "/Scripting/Script$id" -m org.kde.kwin.Script.run \
        >/dev/null 2>&1 \
        || gdbus call --session -d org.kde.KWin -o "/$id" -m org.kde.kwin.Script.run >/dev/null \
        || return 1
    # shellcheck disable=SC2317  # called by wait_until
    script_ended() { grep -q "$tag end" "$work/kwin.log"; }
    wait_until 10 script_ended || return 1
    gdbus call --session -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.unloadScript \
        "$tag" >/dev/null 2>&1 || true
    sed -n "s/^.*$tag //p" "$work/kwin.log" | grep -v '^end$'
}

# kwin_windows: one line a window, fields NAME=VALUE separated by spaces, the caption last:
#   pid id class x y w h all_desktops skip_switcher skip_taskbar skip_pager keep_below layer desktop
#   dock popup active minimized hidden decorated caption
# id is KWin's for the window; 0 or 1 for the flags; hidden is KWin's own "hidden" or, on KWin
# 6, hidden by Show Desktop; decorated is whether KWin gives it a title bar. KWin 5 flags a Wayland menu as a normal window, not a popup.
kwin_windows()
{
    kwin_script '
        var list = typeof workspace.windowList === "function" ? workspace.windowList()
                                                              : workspace.clientList();
        var active = workspace.activeWindow !== undefined ? workspace.activeWindow
                                                          : workspace.activeClient;
        function flag(value) { return value ? 1 : 0; }
        for (var i = 0; i < list.length; ++i) {
            var w = list[i];
            var g = w.frameGeometry;
            var id = String(w.internalId).replace(/[{}]/g, "");
            var fields = {
                pid: w.pid, id: id, "class": w.resourceClass, x: Math.round(g.x),
                y: Math.round(g.y), w: Math.round(g.width), h: Math.round(g.height),
                all_desktops: flag(w.onAllDesktops), skip_switcher: flag(w.skipSwitcher),
                skip_taskbar: flag(w.skipTaskbar), skip_pager: flag(w.skipPager),
                keep_below: flag(w.keepBelow), layer: w.layer, desktop: flag(w.desktopWindow),
                dock: flag(w.dock), popup: flag(w.popupWindow || w.popupMenu || w.dropdownMenu),
                active: flag(active && String(active.internalId) === String(w.internalId)),
                minimized: flag(w.minimized), hidden: flag(w.hidden || w.hiddenByShowDesktop),
                decorated: flag(!w.noBorder), caption: w.caption
            };
            var line = [];
            for (var name in fields)
                line.push(name + "=" + fields[name]);
            emit(line.join(" "));
        }'
}

# kwin_desktops: how many virtual desktops KWin has (KWin 5 counts them, KWin 6 lists them).
kwin_desktops()
{
    kwin_script 'emit(typeof workspace.desktops === "number" ? workspace.desktops
                                                            : workspace.desktops.length);'
}

# x11_desktops: how many desktops KWin tells its XWayland's clients of (0 for none).
x11_desktops()
{
    local count
    count=$(xprop -root -notype _NET_NUMBER_OF_DESKTOPS 2>/dev/null \
        | sed -n 's/^_NET_NUMBER_OF_DESKTOPS = \([0-9]*\)$/\1/p')
    echo "${count:-0}"
}

# on_current_desktop_only ID: whether KWin 6 has that window on the current desktop alone.
on_current_desktop_only()
{
    [ "$(kwin_script "var list = workspace.windowList();
        for (var i = 0; i < list.length; ++i) {
            var w = list[i];
            if (String(w.internalId).replace(/[{}]/g, '') === '$1')
                emit(w.desktops.length === 1 && w.desktops[0] === workspace.currentDesktop);
        }")" = true ]
}

# field LINE NAME: the value of NAME in a line of kwin_windows.
field() { sed -n "s/^.* $2=\([^ ]*\).*$/\1/p" <<<" $1"; }

# window_of PID [ID]: the line of that process's first window with that id, or with any other id
# when ID starts with "-" (the menu beside the main window), if there is one.
window_of()
{
    local list line id
    list=$(kwin_windows) || return 1
    while read -r line; do
        [ "$(field "$line" pid)" = "$1" ] || continue
        id=$(field "$line" id)
        case ${2:-} in
        "") ;;
        -*) [ "$id" != "${2#-}" ] || continue ;;
        *) [ "$id" = "$2" ] || continue ;;
        esac
        echo "$line"
        return 0
    done <<<"$list"
}

# The active window's line, if any.
active_window() { kwin_windows | grep ' active=1 ' || true; }

showing_desktop()
{
    gdbus call --session -d org.kde.KWin -o /KWin -m org.freedesktop.DBus.Properties.Get \
        org.kde.KWin showingDesktop | grep -q true
}

# show_desktop on|off: switches Show Desktop and waits until KWin says so. KWin's D-Bus call
# lasts only while its caller stays on the bus, so KWin switches it itself, from a script.
show_desktop()
{
    local want=false
    [ "$1" = on ] && want=true
    # shellcheck disable=SC2317  # called by wait_until
    in_state() { if [ "$want" = true ]; then showing_desktop; else ! showing_desktop; fi; }
    in_state && return 0
    # The script toggles only when KWin isn't in that state yet, where KWin tells the script its
    # state (KWin 6), so that running it again can't undo the first run. A run that KWin didn't
    # carry out (its script object not there yet on a loaded machine) is said and made again.
    local tries=3
    until [ "$(kwin_script "if (workspace.showingDesktop !== $want)
        workspace.slotToggleShowDesktop(); emit('ran');")" = ran ]; do
        echo "# KWin did not run the script that switches Show Desktop $1" >&2
        [ $((tries -= 1)) -gt 0 ] || return 1
    done
    wait_until 10 in_state
}

# kwin_screenshot X Y W H FILE: a picture of that part of the screen (PPM). A KWin that can't
# read back what it drew may take the request and never write the picture: 20 seconds at most.
kwin_screenshot()
{
    # KWin has the interface only while its screenshot effect runs, which QPainter can't.
    gdbus introspect --session -d org.kde.KWin -o /org/kde/KWin/ScreenShot2 2>/dev/null \
        | grep -q CaptureArea \
        || { echo "KWin has no /org/kde/KWin/ScreenShot2" >>"$work/shots.log"; return 1; }
    timeout 20 /usr/bin/python3 "$kwin_lib_dir/kwin_screenshot.py" "$@" 2>>"$work/shots.log" \
        || { echo "no picture within 20 seconds (status $?)" >>"$work/shots.log"; return 1; }
}

# start_desktop_window: the stand-in desktop, an X11 window of the screen's size with the
# desktop's window type, what Plasma's desktop is to KWin; waits until KWin has it as a desktop
# window. xev can't set the type: the window is taken back, typed and shown again, so that KWin
# reads the type when it takes the window (KWin 6 has no rule that sets a type).
start_desktop_window()
{
    xev -name orlune-test-desktop -geometry "${kwin_width}x${kwin_height}+0+0" >/dev/null 2>&1 &
    desktop_pid=$!
    on_exit+=("kill $desktop_pid 2>/dev/null")
    local window=
    # shellcheck disable=SC2317  # called by wait_until
    mapped()
    {
        window=$(xdotool search --onlyvisible --name '^orlune-test-desktop$' | head -n1)
        [ -n "$window" ]
    }
    wait_until 10 mapped || return 1
    xdotool windowunmap --sync "$window"
    xprop -id "$window" -f _NET_WM_WINDOW_TYPE 32a \
        -set _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_DESKTOP
    xdotool windowmap --sync "$window"
    # shellcheck disable=SC2317  # called by wait_until
    desktop_managed() { kwin_windows | grep -q ' desktop=1 .*caption=orlune-test-desktop$'; }
    kwin_wait 10 desktop_managed
}

# start_application: a Wayland application that has the keyboard, as the one a person types in
# when the clock starts; waits until it is the active window and sets application_pid.
start_application()
{
    weston-simple-shm >/dev/null 2>&1 &
    application_pid=$!
    on_exit+=("kill $application_pid 2>/dev/null")
    # shellcheck disable=SC2317  # called by wait_until
    application_active() { [ "$(field "$(active_window)" pid)" = "$application_pid" ]; }
    kwin_wait 10 application_active
}

stop_application()
{
    kill "$application_pid" 2>/dev/null || true
    wait "$application_pid" 2>/dev/null || true
}

# kwin_wait SECONDS COMMAND...: wait_until for commands that ask KWin, which take a good part
# of a second each: it counts the time, not the tries.
kwin_wait()
{
    local end=$((${EPOCHREALTIME/./} + $1 * 1000000))
    shift
    until "$@"; do
        [ "${EPOCHREALTIME/./}" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# --- the pointer and the keyboard -----------------------------------------------------------

# start_fake_input TOOL: starts the fake-input client as a coprocess that lives until the end,
# so that KWin's seat keeps its pointer; fake COMMAND... sends it one command a line.
start_fake_input()
{
    coproc FAKE_INPUT { "$1" 2>>"$work/fake_input.log"; }
    # shellcheck disable=SC2154  # FAKE_INPUT_PID is set by coproc
    on_exit+=("kill $FAKE_INPUT_PID 2>/dev/null")
    local answer
    read -r -t 10 answer <&"${FAKE_INPUT[0]}" && [ "$answer" = ready ]
}

# fake COMMAND...: each command, then waits for KWin's acknowledgement of each.
fake()
{
    local command answer
    for command in "$@"; do
        echo "$command" >&"${FAKE_INPUT[1]}"
        if ! read -r -t 10 answer <&"${FAKE_INPUT[0]}" || [ "$answer" != ok ]; then
            echo "fake_input did not carry out: $command" >&2
            return 1
        fi
    done
}
