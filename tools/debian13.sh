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

# shellcheck source=debian-system.sh
source tools/debian-system.sh
find_archive

finish()
{
    local status=$?
    stop_processes_inside
    unmount_system
    exit "$status"
}

if [ ! -e "$root/.orlune-ready" ]; then
    unmount_system
    rm -rf "$root"
    say "making a Debian $release system in $root from ${mirror:-no archive}"
    make_system "$release" || exit 1
    touch "$root/.orlune-ready"
fi

trap finish EXIT
trap 'exit 130' INT TERM

mount_system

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
