#!/usr/bin/env bash
# Checks a Debian package of Orlune the way a user of a new machine meets it: installed with
# `apt-get install ./orlune_….deb` into a fresh minimal system of the release it was built for,
# the clock starts on a headless weston with no XWayland installed, shows its window and still
# runs five seconds later, and ends on SIGTERM with status 0; `apt-get purge` then leaves none of
# its files. Needs root and Debian's archive, and takes a few minutes:
#
#   sudo tools/package-check.sh build-package/orlune_1.17+deb12.qt5_amd64.deb
#
# The release is the one the package's version names (+deb12: bookworm, +deb13: trixie). Its
# minimal system (debootstrap --variant=minbase) is made the first time in
# build-package-check/RELEASE/base, from the Debian archive this machine's apt uses (DEBIAN_MIRROR
# chooses another), and kept as it is: each check runs in a copy, removed at the end
# (ORLUNE_KEEP_WORK keeps it and the logs). weston and the clock run without a network (unshare
# --net), where they can't meet the host's X servers or compositors.
# shellcheck disable=SC2016  # dpkg-query's formats and the clean-up commands expand later
set -euo pipefail
cd "$(dirname "$0")/.."

deb=$(realpath "${1:?usage: tools/package-check.sh PACKAGE.deb}")
if [ "$(id -u)" -ne 0 ]; then
    echo "package-check.sh: needs root for debootstrap and chroot; try: sudo $0 $*" >&2
    exit 1
fi
version=$(dpkg-deb -f "$deb" Version)
case $version in
    *+deb12.*) release=bookworm ;;
    *+deb13.*) release=trixie ;;
    *) echo "package-check.sh: version $version is for neither Debian 12 nor 13" >&2; exit 2 ;;
esac
folder=$(realpath -m build-package-check/$release)
mkdir -p "$folder"

# shellcheck source=debian-system.sh
source tools/debian-system.sh
find_archive
if [ ! -d "$folder/base" ]; then
    echo "package-check.sh: making a minimal Debian $release system in $folder/base" >&2
    root=$folder/base.new
    rm -rf "$root"
    make_system "$release"
    mv "$root" "$folder/base"
    mv "$root.debootstrap.log" "$folder/base.debootstrap.log"
fi

work=$(mktemp -d "$folder/work.XXXXXX")
# shellcheck source=../tests/xvfb_lib.sh
source tests/xvfb_lib.sh
root=$(mktemp -d "$folder/root.XXXXXX")
# The copy goes only once nothing of the host is mounted in it any more.
remove_system()
{
    stop_processes_inside
    unmount_system
    if [ -n "${ORLUNE_KEEP_WORK:-}" ]; then
        echo "kept $root" >&2
    elif grep -q " $root/" /proc/mounts; then
        echo "$root still has mounts: left in place" >&2
    else
        rm -rf --one-file-system "$root"
    fi
}
on_exit+=(remove_system)
cp -a "$folder/base/." "$root"
mount_system

in_system()
{
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# --- install --------------------------------------------------------------------------------

installed() { in_system dpkg-query --show --showformat='${db:Status-Abbrev}\n' | grep -c '^ii'; }
name=${deb##*/}
cp "$deb" "$root/root/$name"
before=$(installed)
if in_system apt-get update >"$work/apt.log" 2>&1 \
    && in_system sh -c "cd /root && apt-get install -y ./$name" >>"$work/apt.log" 2>&1; then
    more=$(($(installed) - before - 1))
    ok "apt-get install ./$name in a fresh Debian $(cat "$root/etc/debian_version") (minbase) installs it and $more packages more"
else
    die "apt-get install ./$name in a fresh minimal Debian $release" "$(tail -n 30 "$work/apt.log")"
fi

# weston, and explicitly not XWayland: the clock must start through the toolkit's Wayland
# platform, which the package itself has to bring.
in_system apt-get install -y weston xwayland- >"$work/weston-install.log" 2>&1 \
    || die "apt-get installs weston" "$(tail -n 30 "$work/weston-install.log")"
xwayland=$(in_system dpkg-query --show --showformat='${db:Status-Abbrev}' xwayland 2>/dev/null \
    || true)
if [[ $xwayland != i* ]] && ! in_system sh -c 'command -v Xwayland' >/dev/null; then
    ok "weston $(in_system weston --version | sed 's/^weston //') is installed, XWayland isn't"
else
    not_ok "weston is installed, XWayland isn't" "xwayland: $xwayland"
fi

# --- start ----------------------------------------------------------------------------------

# Weston 10 names its backends by their module, later ones by a plain name.
backend=headless
help=$(in_system weston --help 2>&1 || true)
[[ $help != *headless-backend.so* ]] || backend=headless-backend.so
runtime=/tmp/runtime
socket=orlune-check
mkdir -m 700 "$root$runtime"
mkdir "$root/tmp/home"
inside=(unshare --net chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/home
    LANG=C.UTF-8 XDG_RUNTIME_DIR="$runtime")

"${inside[@]}" weston --backend="$backend" --socket="$socket" --idle-time=0 \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
on_exit=("kill $weston_pid 2>/dev/null; wait $weston_pid" "${on_exit[@]}")
weston_listens() { [ -S "$root$runtime/$socket" ]; }
wait_until 20 weston_listens || die "weston starts headless" "$(tail -n 20 "$work/weston.log")"

# The clock's requests to the compositor (WAYLAND_DEBUG) go to stderr among its own lines.
"${inside[@]}" WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=1 orlune >"$work/wayland.log" 2>&1 &
clock_pid=$!
on_exit=('[ -z "$clock_pid" ] || { kill "$clock_pid" 2>/dev/null; wait "$clock_pid"; }' "${on_exit[@]}")
clock_lines() { grep -Ev '^\[ *[0-9]+\.[0-9]+\] ' "$work/wayland.log" >"$work/clock.log" || true; }

# Shown: a buffer attached to its window's surface and committed. libwayland writes an object
# as wl_surface@13, from 1.23 on as wl_surface#13.
drawn()
{
    local surface
    surface=$(sed -nE 's/.*get_xdg_surface\(new id [^,]+, (wl_surface[@#][0-9]+)\).*/\1/p' \
        "$work/wayland.log" | head -n 1)
    [ -n "$surface" ] && awk -v surface="-> $surface." '
        index($0, surface "attach(wl_buffer") { attached = 1 }
        attached && index($0, surface "commit()") { shown = 1; exit }
        END { exit !shown }' "$work/wayland.log"
}
ended() { [[ $(awk '{print $3}' "/proc/$clock_pid/stat" 2>/dev/null) =~ ^(Z|)$ ]]; }
drawn_or_ended() { drawn || ended; }
if ! wait_until 30 drawn_or_ended || ! drawn; then
    clock_lines
    if ended; then
        status=0
        wait "$clock_pid" || status=$?
        clock_pid=
        die "orlune shows its window on weston as a Wayland client" "it ended, status $status"
    fi
    die "orlune shows its window on weston as a Wayland client" "no window in 30 seconds" \
        "$(tail -n 20 "$work/weston.log")"
fi
ok "orlune shows its window on weston as a Wayland client"
if never_within 5 ended; then
    ok "five seconds later it still runs"
else
    clock_lines
    die "five seconds later it still runs" "it ended"
fi
clock_lines
if grep -q . "$work/clock.log"; then
    echo "     it said:"
    sed 's/^/     clock: /' "$work/clock.log"
fi

kill -TERM "$clock_pid"
status=0
wait "$clock_pid" || status=$?
clock_pid=
if [ "$status" -eq 0 ]; then
    ok "SIGTERM ends it with status 0"
else
    not_ok "SIGTERM ends it with status 0" "status $status"
fi
kill "$weston_pid" 2>/dev/null || true
wait "$weston_pid" 2>/dev/null || true

# --- purge ----------------------------------------------------------------------------------

in_system dpkg-query --listfiles orlune | grep -vx '/\.' >"$work/files"
in_system apt-get purge -y orlune >"$work/purge.log" 2>&1 \
    || not_ok "apt-get purge orlune" "$(tail -n 20 "$work/purge.log")"
# Left: a path of the package still there, unless it is a folder that another package holds.
left=$(while IFS= read -r path; do
    if [ -L "$root$path" ] || [ -f "$root$path" ]; then
        echo "$path"
    elif [ -d "$root$path" ] && ! in_system dpkg-query --search "$path" >/dev/null 2>&1; then
        echo "$path/"
    fi
done <"$work/files")
record=$(compgen -G "$root/var/lib/dpkg/info/orlune.*" || true)
if [ -s "$work/files" ] && [ -z "$left$record" ]; then
    ok "apt-get purge leaves none of its $(wc -l <"$work/files") files and folders"
else
    not_ok "apt-get purge leaves none of its $(wc -l <"$work/files") files and folders" \
        "left: $left" "dpkg's record: $record"
fi

summary
