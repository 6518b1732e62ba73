#!/usr/bin/env bash
# Runs a command in a fresh Debian system on this machine, Debian 13 "trixie" or the next release
# "forky" (testing): a debootstrap chroot in build-debian13/root or build-forky/root (or
# $DEBIAN13_ROOT), made the first time and kept for the next runs. The working tree, with
# uncommitted changes, is copied to /src inside, and the command runs there as root, the way the
# README's commands run on a new machine. Needs root and Debian's archive.
#
#   tools/debian13.sh                            make test in trixie, as CI runs it
#   tools/debian13.sh make test QT=5             any command
#   tools/debian13.sh --release forky make test  in forky
#   tools/debian13.sh bash                       a shell inside
#
# The packages come from the Debian archive that this machine's own apt uses; DEBIAN_MIRROR
# chooses another (its security updates then from the "-security" folder beside it). proc, sys
# and dev are mounted for the command and unmounted when it ends, also when it fails or is
# interrupted. Nothing of the host's /tmp is mounted: the system has its own.
set -euo pipefail
cd "$(dirname "$0")/.."

release=trixie
if [ "${1:-}" = --release ]; then
    release=${2:?"debian13.sh: --release trixie or --release forky"}
    shift 2
fi
case $release in
    trixie) default_root=build-debian13/root ;;
    forky) default_root=build-forky/root ;;
    *) echo "debian13.sh: release $release? Say trixie or forky." >&2; exit 2 ;;
esac
root=$(realpath -m "${DEBIAN13_ROOT:-$default_root}")
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(make test)

if [ "$(id -u)" -ne 0 ]; then
    echo "debian13.sh: needs root for debootstrap and chroot; try: sudo $0 ${command[*]}" >&2
    exit 1
fi

say() { echo "debian13.sh: $*" >&2; }

# machine_archive SUFFIX: the address of the Debian archive that this machine's apt takes its
# packages from, read from /etc/apt/sources.list.d/*.sources and /etc/apt/sources.list: the first
# enabled source of a Debian release whose suite ends with SUFFIX ("" for the release itself,
# "-security" for its security updates). Prints nothing when there is none.
machine_archive()
{
    local suffix=$1 sources=(/etc/apt/sources.list.d/*.sources) lists=(/etc/apt/sources.list)
    local releases='(buster|bullseye|bookworm|trixie|forky|duke|sid|oldstable|stable|testing|unstable)'
    {
        [ ! -e "${sources[0]}" ] || awk -v RS= -v pattern="^$releases$suffix\$" '
            {
                types = uris = suites = ""; enabled = 1
                n = split($0, lines, "\n")
                for (i = 1; i <= n; i++) {
                    line = lines[i]
                    if (line ~ /^[ \t]*#/) continue
                    if (match(line, /^[A-Za-z-]+:/)) {
                        key = tolower(substr(line, 1, RLENGTH - 1))
                        value = substr(line, RLENGTH + 1)
                        if (key == "types") types = value
                        else if (key == "uris") uris = value
                        else if (key == "suites") suites = value
                        else if (key == "enabled" && value ~ /no/) enabled = 0
                    }
                }
                if (!enabled || types !~ /(^|[ \t])deb([ \t]|$)/) next
                split(suites, names, /[ \t]+/)
                for (s in names) if (names[s] ~ pattern) { split(uris, first, /[ \t]+/)
                    for (u in first) if (first[u] != "") { print first[u]; exit } }
            }' "${sources[@]}"
        [ ! -e "${lists[0]}" ] || awk -v pattern="^$releases$suffix\$" '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) while ($i !~ /\]$/) i++
                if ($i ~ /^\[/ || $i ~ /\]$/) i++
                if ($(i + 1) ~ pattern) { print $i; exit }
            }' "${lists[@]}"
    } 2>/dev/null | head -n 1 || true
}

if [ -n "${DEBIAN_MIRROR:-}" ]; then
    mirror=$DEBIAN_MIRROR
    security=${mirror%/debian}/debian-security
else
    mirror=$(machine_archive "")
    security=$(machine_archive -security)
    [ -n "$security" ] || security=${mirror%/debian}/debian-security
fi

mounts=(proc sys dev dev/pts dev/shm)
# Unmounts in reverse order; a run that was killed may have left some behind.
unmount_all()
{
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        if mountpoint -q "$root/${mounts[i]}"; then
            umount "$root/${mounts[i]}" 2>/dev/null || umount --lazy "$root/${mounts[i]}"
        fi
    done
}

# Processes started inside (a compositor a test left behind) would keep the mounts busy.
stop_processes_inside()
{
    local pid
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "$pid" 2>/dev/null
    done
    return 0
}

finish()
{
    local status=$?
    stop_processes_inside
    unmount_all
    exit "$status"
}

if [ ! -e "$root/.orlune-ready" ]; then
    command -v debootstrap >/dev/null || {
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
    }
    unmount_all
    rm -rf "$root"
    mkdir -p "$root"
    if [ -z "$mirror" ]; then
        say "this machine's apt names no Debian archive; say which in DEBIAN_MIRROR"
        exit 1
    fi
    say "making a Debian $release system in $root from $mirror"
    # An older debootstrap has no script for a release newer than itself; testing is made the
    # way unstable is.
    script=()
    [ -e "/usr/share/debootstrap/scripts/$release" ] || script=(/usr/share/debootstrap/scripts/sid)
    debootstrap --variant=minbase "$release" "$root" "$mirror" "${script[@]}" \
        >"$root.debootstrap.log" 2>&1 || {
        tail -n 30 "$root.debootstrap.log" >&2
        exit 1
    }
    if [ "$release" = trixie ]; then
        cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror trixie main
deb $mirror trixie-updates main
deb $security trixie-security main
SOURCES
    else
        cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror $release main
deb $security $release-security main
SOURCES
        # A testing archive, or the copy this machine reaches, may be older than the machine's
        # clock: apt would call its Release file expired and take nothing from it.
        echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99orlune-testing"
    fi
    touch "$root/.orlune-ready"
fi

trap finish EXIT
trap 'exit 130' INT TERM

mount -t proc proc "$root/proc"
mount --bind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# The tree as git sees it: tracked files and new ones that aren't ignored, so the build folders
# of this machine stay out. Those made inside stay, and the copies keep their times, so a second
# run builds only what changed.
mkdir -p "$root/src"
find "$root/src" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
git ls-files -z --cached --others --exclude-standard \
    | while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done \
    | tar --null -T - -cf - | tar -xf - -C "$root/src"
# make is what a new user installs by hand first; the Makefile installs the rest.
chroot "$root" sh -c 'command -v make >/dev/null || {
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq make; }' >&2

environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
    LANG=C.UTF-8 TERM="${TERM:-dumb}")
for name in CI JOBS; do
    [ -z "${!name:-}" ] || environment+=("$name=${!name}")
done
say "running in Debian $release ($(cat "$root/etc/debian_version")): ${command[*]}"
chroot "$root" /usr/bin/env -i "${environment[@]}" /bin/sh -c 'cd /src && exec "$@"' sh \
    "${command[@]}"
