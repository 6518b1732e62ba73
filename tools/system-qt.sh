#!/usr/bin/env bash
# Prints the major version of Qt that this system's LayerShellQt is built for: 6 on Debian 13,
# 5 on Debian 12. That is the Qt a default build uses, so that the clock can be a layer surface.
# Reads the installed development package, or the one apt would install. Where apt knows no
# packages yet (a system that has never run apt-get update), the release decides.
set -uo pipefail

package=liblayershellqtinterface-dev
depends=$(dpkg-query -W -f='${Depends}' "$package" 2>/dev/null)
if [ -z "$depends" ]; then
    depends=$(apt-cache show --no-all-versions "$package" 2>/dev/null | sed -n 's/^Depends: //p')
fi
case $depends in
    *qt6-base-dev*) echo 6; exit 0 ;;
    ?*) echo 5; exit 0 ;;
esac
# Debian's testing and unstable releases have no VERSION_ID: they come after the last stable
# one, and so after 13. Only Debian 12 and older have Qt 5's.
id=$(. /etc/os-release 2>/dev/null && echo "${ID:-}:${VERSION_ID:-}")
if [[ $id =~ ^debian:([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -lt 13 ]; then
    echo 5
elif [[ $id == debian:* ]]; then
    echo 6
else
    echo 5
fi
