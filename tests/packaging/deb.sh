#!/usr/bin/env bash
# Builds the Debian package with cpack into a scratch folder and reads it back with dpkg-deb:
# its name, control fields, the files it installs under /usr and their owners.
#
# usage: deb.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail

build_dir=${1:?usage: deb.sh BUILD_DIR SOURCE_DIR VERSION}
source_dir=${2:?usage: deb.sh BUILD_DIR SOURCE_DIR VERSION}
version=${3:?usage: deb.sh BUILD_DIR SOURCE_DIR VERSION}
widgets_package=${4:-libqt5widgets5} # the Qt widgets library the program links
plugin_packages=${5:-}                # plugins the build needs at run time, by name
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# cpack's Depends comes from dpkg-shlibdeps (dpkg-dev), which needs file.
need_tools cpack dpkg dpkg-deb dpkg-shlibdeps file gzip cmp

arch=$(dpkg --print-architecture)
deb=$work/out/orlune_${version}_${arch}.deb
if (cd "$build_dir" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 && [ -f "$deb" ]; then
    ok "cpack writes orlune_${version}_${arch}.deb"
else
    die "cpack writes orlune_${version}_${arch}.deb" "$(cat "$work/cpack.log")" \
        "$(ls "$work/out" 2>&1)"
fi

fields=$(dpkg-deb -f "$deb" Package Version Architecture Section Maintainer 2>&1)
expected=$(printf '%s\n' "Package: orlune" "Version: $version" "Architecture: $arch" \
    "Section: utils")
if [ "$(head -n4 <<<"$fields")" = "$expected" ] && grep -qx 'Maintainer: Orlune developers' <<<"$fields"
then
    ok "the control file names orlune $version for $arch in utils, by Orlune developers"
else
    not_ok "the control file names orlune $version for $arch in utils, by Orlune developers" \
        "$fields"
fi

depends=$(dpkg-deb -f "$deb" Depends 2>&1)
# Debian 13 renamed the Qt 5 libraries for 64-bit time_t (libqt5widgets5t64): the same library.
if grep -Eq "(^|, )$widgets_package(t64)?( |,|\$)" <<<"$depends" && grep -q 'libc6' <<<"$depends"
then
    ok "Depends lists $widgets_package and libc6"
else
    not_ok "Depends lists $widgets_package and libc6" "Depends: $depends"
fi

for package in $plugin_packages; do
    if grep -Eq "(^|, )$package( |,|\$)" <<<"$depends"; then
        ok "Depends lists $package"
    else
        not_ok "Depends lists $package" "Depends: $depends"
    fi
done

description=$(dpkg-deb -f "$deb" Description 2>&1)
long_lines=$(tail -n +2 <<<"$description" | awk 'length > 80' | head -n3)
if [ "$(wc -l <<<"$description")" -ge 2 ] && [ -z "$long_lines" ]; then
    ok "the description has a summary and a long text in lines of at most 80"
else
    not_ok "the description has a summary and a long text in lines of at most 80" \
        "$description"
fi

# Everything lies under /usr and belongs to root; nothing of the build or the tests is in it.
listing=$(dpkg-deb -c "$deb" 2>&1)
strays=$(awk '$2 != "root/root" || $NF !~ /^\.\/usr\//' <<<"$listing" | grep -v ' \./$' || true)
if [ -n "$listing" ] && [ -z "$strays" ]; then
    ok "every file is root's and under /usr"
else
    not_ok "every file is root's and under /usr" "$strays"
fi
shipped='^\./usr/(bin/orlune|share/(orlune/[^/]+\.png|applications/orlune\.desktop'
shipped+='|metainfo/io\.github\.orlune\.Orlune\.metainfo\.xml'
shipped+='|icons/hicolor/[0-9]+x[0-9]+/apps/orlune\.png|man/man1/orlune\.1\.gz|doc/orlune/copyright))$'
strays=$(awk '$1 !~ /^d/ {print $NF}' <<<"$listing" | grep -Ev "$shipped" || true)
if [ -z "$strays" ]; then
    ok "the package holds only the program and its data"
else
    not_ok "the package holds only the program and its data" "$strays"
fi

mkdir -p "$work/root"
dpkg-deb -x "$deb" "$work/root"
check_layout "unpacked, it has the program, faces, launcher, metainfo, copyright, icons and manual page" \
    "$work/root" usr/share usr/bin "$source_dir" "$build_dir"

binary=$(file -b "$work/root/usr/bin/orlune")
if [[ $binary == ELF*executable* && $binary == *", stripped"* ]]; then
    ok "usr/bin/orlune is a stripped executable"
else
    not_ok "usr/bin/orlune is a stripped executable" "$binary"
fi

summary
