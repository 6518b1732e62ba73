#!/usr/bin/env bash
# Builds Orlune's Debian package the way Debian builds its own packages: in a build folder of its
# own, with the compiler and linker flags dpkg-buildflags gives with every hardening feature on
# (stack protector, fortify, immediate binding, PIE, RELRO), and with SOURCE_DATE_EPOCH set, so
# that two builds of one commit give the same bytes. cpack writes
# BUILD_DIR/orlune_VERSION_ARCH.deb.
#
#   tools/package.sh QT_MAJOR BUILD_DIR [CMAKE_OPTION...]
#
# SOURCE_DATE_EPOCH, when unset, is the time of the last commit. The maintainer is taken from
# DEBFULLNAME and DEBEMAIL (or EMAIL), as dch takes them.
set -euo pipefail

usage="usage: tools/package.sh QT_MAJOR BUILD_DIR [CMAKE_OPTION...]"
qt=${1:?$usage}
build=$(realpath -m "${2:?$usage}")
shift 2
cd "$(dirname "$0")/.."

# dpkg-buildflags maps the current folder's path out of the binary: it must be the source tree.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# CMake reads no CPPFLAGS: the preprocessor's (_FORTIFY_SOURCE) go with the compilers' flags. The
# build folder's path is mapped out too (the sources generated there), so that it doesn't change
# the program's build ID.
export CFLAGS="$CFLAGS $CPPFLAGS -ffile-prefix-map=$build=build"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS -ffile-prefix-map=$build=build" LDFLAGS
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && last_commit=$(git log -1 --format=%ct 2>/dev/null); then
    export SOURCE_DATE_EPOCH=$last_commit
fi
# The modes of the folders cpack makes are the umask's.
umask 022

# --fresh: the flags above are read only when the cache is made.
cmake --fresh -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLUNE_QT_MAJOR="$qt" \
    -DBUILD_TESTING=OFF "$@"
cmake --build "$build" -j"$(nproc)" --target package
