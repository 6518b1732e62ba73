#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Orlune need, and only those
# that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qtbase5-dev nlohmann-json3-dev
    xvfb xauth xdotool x11-utils imagemagick
    desktop-file-utils fonts-dejavu-core appstream dpkg-dev file groff-base
    clang libclang-rt-14-dev
    libxcb1-dev xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
    libwayland-dev wayland-protocols libwayland-bin
    liblayershellqtinterface-dev layer-shell-qt qtwayland5
    weston sway grim wtype xwayland
    libxcb-xfixes0-dev libqt5x11extras5-dev
    openbox xfwm4 dbus-daemon xfconf wmctrl
)
packages+=("$@")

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
