# A private Xorg with the dummy driver: a real X server whose RandR outputs the tests switch on
# and off, place and scale like monitors. Source after xvfb_lib.sh.
# shellcheck shell=bash

# start_xorg_dummy: starts the server with xorg-dummy.conf and exports DISPLAY for it, in a
# private session (see use_private_session). Fails when it does not come up (Xorg needs root
# to run on no hardware); its log is then in $work/xorg.log.
start_xorg_dummy()
{
    Xorg -config "$(dirname "${BASH_SOURCE[0]}")/xorg-dummy.conf" -noreset -nolisten tcp \
        -displayfd 3 -logfile "$work/xorg.log" 3>"$work/display" >"$work/xorg.out" 2>&1 &
    on_exit+=("kill $! 2>/dev/null")
    await_display 20 || return 1
    # Every output may show the mode the tests use.
    xrandr --newmode 1920x1080 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync \
        || return 1
    local output
    for output in DUMMY0 DUMMY1; do
        xrandr --addmode "$output" 1920x1080 || return 1
    done
}

# monitors OUTPUT:+X+Y[:primary]...: exactly these outputs show 1920x1080 at those places; all
# others are off. xrandr moves the desktop so that its top left corner is at +0+0.
monitors()
{
    local args=() spec name place primary output
    for output in DUMMY0 DUMMY1; do
        [[ " $* " == *" $output:"* ]] || args+=(--output "$output" --off)
    done
    for spec in "$@"; do
        IFS=: read -r name place primary <<<"$spec"
        place=${place#+}
        args+=(--output "$name" --mode 1920x1080 --pos "${place/+/x}")
        [ "$primary" = primary ] && args+=(--primary)
    done
    xrandr "${args[@]}" || return 1
    # The dummy outputs report themselves connected only when probed, as a real driver does
    # on a hot-plug: without this query clients go on seeing a new output as disconnected.
    xrandr >/dev/null
}
