#!/usr/bin/env bash
# Installs the Debian packages that building and running Orlune need, and with them those its
# tests need, and only those that are missing, on Debian 12 and Debian 13 alike. Uses sudo when
# not run as root.
#   tools/install-deps.sh [--run] [--list] [QT_MAJOR [PACKAGE...]]
# --run: only what building and running the clock need (`make run`), no compositors or window
# managers; --list: print the packages, one a line, and install nothing. QT_MAJOR (5 or 6) is the
# Qt to build against, by default the one tools/system-qt.sh names; LayerShellQt comes with it
# when the system's LayerShellQt is made for that Qt.
set -euo pipefail
cd "$(dirname "$0")/.."

only_run=false
list=false
while [ $# -gt 0 ]; do
    case $1 in
        --run) only_run=true ;;
        --list) list=true ;;
        *) break ;;
    esac
    shift
done
qt=${1:-$(tools/system-qt.sh)}
shift || true

# Building, and running the clock on a desktop or, without one, in a private X server for a
# screenshot.
packages=(
    build-essential cmake pkg-config nlohmann-json3-dev
    libxcb1-dev libxcb-xfixes0-dev libwayland-dev wayland-protocols libwayland-bin
    fonts-dejavu-core xvfb xauth x11-utils imagemagick
)
case $qt in
    5) packages+=(qtbase5-dev qtbase5-private-dev libqt5x11extras5-dev qtwayland5) ;;
    6) packages+=(qt6-base-dev libgl-dev qt6-wayland) ;;
    *) echo "install-deps.sh: Qt $qt? Say 5 or 6." >&2; exit 2 ;;
esac
# Debian 12's LayerShellQt is for Qt 5, Debian 13's for Qt 6; a build of the other Qt goes
# without it.
if [ "$(tools/system-qt.sh)" = "$qt" ]; then
    packages+=(liblayershellqtinterface-dev layer-shell-qt)
fi
# The tests: real X servers, window managers and compositors, the screen reader's view, the
# desktop entry's validator, and the package's tools and its reviewers (lintian, hardening-check
# from devscripts).
test_packages()
{
    packages+=(
        xdotool desktop-file-utils appstream dpkg-dev file groff-base lintian devscripts
        clang libclang-rt-dev
        xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
        weston sway grim wtype xwayland
        kwin-wayland kwin-style-breeze plasma-wayland-protocols libglib2.0-bin python3-dbus
        openbox xfwm4 dbus-daemon xfconf wmctrl
        at-spi2-core python3-gi gir1.2-atspi-2.0 faketime
        mutter stress-ng
    )
    # labwc, and wlr-randr that sets the size of its headless output, where the release has them
    # (Debian 13, not 12). Where apt knows no packages yet (a system that has never run apt-get
    # update), the release decides. apt's answer is read whole first: grep -q stops reading at the
    # first match, and apt-cache, cut off, would fail the pipe.
    labwc_offered()
    {
        local policy
        policy=$(apt-cache policy labwc 2>/dev/null) || true
        grep -q 'Candidate: [0-9]' <<<"$policy" && return 0
        compgen -G '/var/lib/apt/lists/*_Packages' >/dev/null && return 1
        local id
        id=$(. /etc/os-release 2>/dev/null && echo "${ID:-}:${VERSION_ID:-}")
        # Testing and unstable have no VERSION_ID, and come after 13.
        [[ $id =~ ^debian:([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -ge 13 ] || [ "$id" = debian: ]
    }
    if labwc_offered; then
        packages+=(labwc wlr-randr)
    fi
    # kscreen-doctor, which changes the scale of KWin 6's outputs (Debian 13; Debian 12 names it
    # otherwise and its KWin is left out of that test).
    if grep -q 'Candidate: [0-9]' <<<"$(apt-cache policy libkscreen-bin 2>/dev/null)"; then
        packages+=(libkscreen-bin)
    fi
}
$only_run || test_packages
packages+=("$@")

if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
        || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
