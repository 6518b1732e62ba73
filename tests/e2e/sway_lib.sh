# A headless sway for the tests. sway refuses to run as root: there it runs as nobody, in a
# runtime folder of its own that clients running as root can still reach. Source after
# xvfb_lib.sh, once $work exists.
# shellcheck shell=bash

sway_pid=
sway_runtime=$work/sway-runtime
chmod 711 "$work"
mkdir -m 700 "$sway_runtime"
as_sway_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$sway_runtime"
    as_sway_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# shellcheck disable=SC2016  # looked up on exit: the sway that runs then
on_exit+=('[ -z "$sway_pid" ] || kill "$sway_pid" 2>/dev/null')

# start_sway_with OUTPUTS: sway with that many headless outputs and the configuration in
# $work/sway.config, its output appended to $work/sway.log. Once it answers on its socket and
# its IPC, exports WAYLAND_DISPLAY and SWAYSOCK for it; its process is in sway_pid.
start_sway_with()
{
    local outputs=$1
    chmod 644 "$work/sway.config"
    rm -f "$sway_runtime"/wayland-* "$sway_runtime"/sway-ipc.*
    env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$sway_runtime" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS="$outputs" \
        "${as_sway_user[@]}" sway -c "$work/sway.config" >>"$work/sway.log" 2>&1 &
    sway_pid=$!
    # shellcheck disable=SC2317  # called by wait_until
    sway_ready()
    {
        compgen -G "$sway_runtime/wayland-*[0-9]" >/dev/null \
            && compgen -G "$sway_runtime/sway-ipc.*.sock" >/dev/null \
            && SWAYSOCK=$(compgen -G "$sway_runtime/sway-ipc.*.sock" | head -n1) \
                swaymsg -t get_outputs 2>/dev/null | grep -q "HEADLESS-$outputs"
    }
    wait_until 10 sway_ready || skip_or_fail "sway did not start" "$(tail -n 20 "$work/sway.log")"
    WAYLAND_DISPLAY=$(compgen -G "$sway_runtime/wayland-*[0-9]" | head -n1)
    SWAYSOCK=$(compgen -G "$sway_runtime/sway-ipc.*.sock" | head -n1)
    export WAYLAND_DISPLAY SWAYSOCK
}
