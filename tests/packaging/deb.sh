#!/usr/bin/env bash
# Builds the Debian package as `make package` does (tools/package.sh, Debian's build flags) into a
# scratch folder and reads it back: its name and version, control fields, dependencies, the files
# it installs under /usr and their owners, its changelog, that dpkg installs it into a scratch root
# and purges it without a trace, what lintian and hardening-check say of it, and that a second
# build of the same commit gives the same bytes.
#
# usage: deb.sh SOURCE_DIR VERSION QT_MAJOR [CMAKE_OPTION...]
set -euo pipefail

usage="usage: deb.sh SOURCE_DIR VERSION QT_MAJOR [CMAKE_OPTION...]"
source_dir=${1:?$usage}
version=${2:?$usage}
qt=${3:?$usage}
shift 3
cmake_options=("$@") # the build's own, -DORLUNE_WERROR=ON in CI
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# cpack's Depends comes from dpkg-shlibdeps (dpkg-dev), which needs file.
need_tools cmake cpack dpkg dpkg-deb dpkg-shlibdeps dpkg-buildflags dpkg-parsechangelog file \
    gzip cmp readelf lintian hardening-check appstreamcli

arch=$(dpkg --print-architecture)
# shellcheck disable=SC1091  # the system's
read -r os_id os_version os_codename < <(. /etc/os-release \
    && echo "${ID:-none} ${VERSION_ID:-none} ${VERSION_CODENAME:-none}")
[ "$os_id" = debian ] || die "this is Debian" "deb.sh checks the package built on Debian, not $os_id"
# The version tells the builds apart: the same release built on Debian 12 and 13, with Qt 5 or 6.
# Debian's testing has no VERSION_ID; its codename stands for it.
[ "$os_version" != none ] || os_version=$os_codename
package_version=$version+deb$os_version.qt$qt
maintainer="Orlune Packaging Check <packaging-check@example.org>"

# The commit's time stands in for SOURCE_DATE_EPOCH when it is unset; a copy of the tree without
# git history (tools/debian13.sh makes one) has none, so there both builds are given one.
if commit_time=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) && [ -n "$commit_time" ]; then
    first_epoch=()
else
    commit_time=1700000000
    first_epoch=("SOURCE_DATE_EPOCH=$commit_time")
fi

# package FOLDER ENVIRONMENT...: `make package` into FOLDER, with DEBEMAIL in "Name <address>" form
# as the only source of the maintainer.
package()
{
    local folder=$1
    shift
    env -u SOURCE_DATE_EPOCH -u DEBFULLNAME -u EMAIL -u NAME DEBEMAIL="$maintainer" "$@" \
        "$source_dir/tools/package.sh" "$qt" "$folder" "${cmake_options[@]}" >"$folder.log" 2>&1
}

deb=$work/package/orlune_${package_version}_${arch}.deb
package "$work/package" "${first_epoch[@]}" \
    || die "make package builds the package" "$(tail -n 40 "$work/package.log")"
written=("$work"/package/*.deb)
if [ -f "$deb" ]; then
    ok "make package writes orlune_${package_version}_${arch}.deb"
elif [ ${#written[@]} -eq 1 ] && [ -f "${written[0]}" ]; then
    # The checks after this one read the package it wrote.
    not_ok "make package writes orlune_${package_version}_${arch}.deb" \
        "it wrote ${written[0]##*/}"
    deb=${written[0]}
else
    die "make package writes orlune_${package_version}_${arch}.deb" "$(ls "$work/package" 2>&1)"
fi
# Debian's flags bring checks of their own (fortify, format-security): the build stays clean.
warnings=$(grep -E '(warning|error):' "$work/package.log" || true)
if [ -z "$warnings" ] && grep -q -- '-D_FORTIFY_SOURCE=2' "$work/package/CMakeCache.txt"; then
    ok "the package builds with Debian's flags and without a compiler warning"
else
    not_ok "the package builds with Debian's flags and without a compiler warning" "$warnings" \
        "$(grep '^CMAKE_CXX_FLAGS:' "$work/package/CMakeCache.txt")"
fi
if dpkg --compare-versions "$package_version" gt "$version"; then
    ok "$package_version is a later version than the release $version"
else
    not_ok "$package_version is a later version than the release $version"
fi

fields=$(dpkg-deb -f "$deb" Package Version Architecture Section Maintainer 2>&1)
expected=$(printf '%s\n' "Package: orlune" "Version: $package_version" "Architecture: $arch" \
    "Section: utils" "Maintainer: $maintainer")
if [ "$fields" = "$expected" ]; then
    ok "the control file names orlune $package_version for $arch in utils, by DEBEMAIL's maintainer"
else
    not_ok "the control file names orlune $package_version for $arch in utils, by DEBEMAIL's maintainer" \
        "$fields"
fi

# --- dependencies ---------------------------------------------------------------------------

depends=$(dpkg-deb -f "$deb" Depends 2>&1)
recommends=$(dpkg-deb -f "$deb" Recommends 2>&1)
# lists PACKAGE FIELD: the relation field names PACKAGE.
lists() { grep -Eq "(^|, |\| )$1( |,|\$)" <<<"$2"; }
# owner PATTERN: the installed package that holds the file of this Qt matching PATTERN.
owner() { { dpkg -S "$1" 2>/dev/null || true; } | sed -n '1s/[:,].*//p'; }

# Debian 13 renamed the Qt 5 libraries for 64-bit time_t (libqt5widgets5t64): the same library.
if grep -Eq "(^|, )libqt${qt}widgets${qt}(t64)?( |,|\$)" <<<"$depends" && lists libc6 "$depends"; then
    ok "Depends lists libqt${qt}widgets${qt} and libc6"
else
    not_ok "Depends lists libqt${qt}widgets${qt} and libc6" "Depends: $depends"
fi

# Without XWayland, the clock can only start through the toolkit's Wayland platform (Qt 6.11
# merged its variants into libqwayland.so, which qt6-wayland brings through its client library).
wayland=$(owner "*/qt$qt/plugins/platforms/libqwayland-generic.so")
[ -n "$wayland" ] || wayland=$(owner "*/qt$qt/plugins/platforms/libqwayland.so")
[ -n "$wayland" ] || die "Qt $qt's Wayland platform is installed" "tools/install-deps.sh installs it"
# brought PACKAGE: Depends lists it, or one of the packages Depends lists does.
brought()
{
    local named
    lists "$1" "$depends" && return
    for named in $(sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$depends"); do
        lists "$1" "$(dpkg-query -W -f='${Depends}' "$named" 2>/dev/null)" && return
    done
    return 1
}
if brought "$wayland"; then
    ok "Depends brings $wayland, which has Qt $qt's Wayland platform"
else
    not_ok "Depends brings $wayland, which has Qt $qt's Wayland platform" "Depends: $depends"
fi

# The layer-shell plugin of the build's Qt is recommended where the program links LayerShellQt:
# without it the clock still starts, as an X11 or a plain Wayland window.
needed=$(readelf -d "$work/package/bin/orlune" 2>&1)
if grep -qi 'libLayerShellQtInterface' <<<"$needed"; then
    layer_shell=$(owner "*/qt$qt/plugins/wayland-shell-integration/liblayer-shell.so")
    [ -n "$layer_shell" ] || die "Qt $qt's layer-shell plugin is installed" \
        "tools/install-deps.sh installs it"
    if lists "$layer_shell" "$recommends" && ! lists "$layer_shell" "$depends"; then
        ok "Recommends, not Depends, lists $layer_shell, which has Qt $qt's layer-shell plugin"
    else
        not_ok "Recommends, not Depends, lists $layer_shell, which has Qt $qt's layer-shell plugin" \
            "Depends: $depends" "Recommends: $recommends"
    fi
elif ! grep -q 'layer-shell' <<<"$depends$recommends"; then
    ok "a build without the layer shell neither depends on nor recommends it"
else
    not_ok "a build without the layer shell neither depends on nor recommends it" \
        "Depends: $depends" "Recommends: $recommends"
fi

other=$((qt == 5 ? 6 : 5))
if ! grep -Eq "qt$other|qtwayland$other" <<<"$depends, $recommends"; then
    ok "no package of Qt $other is in Depends or Recommends"
else
    not_ok "no package of Qt $other is in Depends or Recommends" "Depends: $depends" \
        "Recommends: $recommends"
fi

# --- contents -------------------------------------------------------------------------------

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
shipped+='|icons/hicolor/[0-9]+x[0-9]+/apps/orlune\.png|man/man1/orlune\.1\.gz'
shipped+='|doc/orlune/(copyright|changelog\.gz)))$'
strays=$(awk '$1 !~ /^d/ {print $NF}' <<<"$listing" | grep -Ev "$shipped" || true)
if [ -z "$strays" ]; then
    ok "the package holds only the program and its data"
else
    not_ok "the package holds only the program and its data" "$strays"
fi

root=$work/root
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
check_layout "unpacked, it has the program, faces, launcher, metainfo, copyright, icons and manual page" \
    "$root" usr/share usr/bin "$source_dir" "$work/package"

binary=$(file -b "$root/usr/bin/orlune")
if [[ $binary == ELF*executable* && $binary == *", stripped"* ]]; then
    ok "usr/bin/orlune is a stripped executable"
else
    not_ok "usr/bin/orlune is a stripped executable" "$binary"
fi

# Debian's changelog: this version, its maintainer and the commit's time, compressed as gzip -9n
# compresses it (no name, no time stamp).
changelog=$root/usr/share/doc/orlune/changelog.gz
if gzip -dc "$changelog" >"$work/changelog" 2>&1; then
    parsed=$(for field in Version Distribution Maintainer Timestamp; do
        dpkg-parsechangelog -l "$work/changelog" -S "$field" 2>&1 || true
    done)
else
    parsed=$(cat "$work/changelog")
fi
expected=$(printf '%s\n' "$package_version" "$os_codename" "$maintainer" "$commit_time")
if [ "$parsed" = "$expected" ]; then
    ok "the changelog's entry is $package_version for $os_codename, by the maintainer, at the commit's time"
else
    not_ok "the changelog's entry is $package_version for $os_codename, by the maintainer, at the commit's time" \
        "dpkg-parsechangelog: $parsed" "expected: $expected"
fi
if gzip -dc "$changelog" | gzip -9 -n | cmp -s - "$changelog"; then
    ok "changelog.gz is compressed with gzip -9n"
else
    not_ok "changelog.gz is compressed with gzip -9n" "$(gzip -lv "$changelog" 2>&1)"
fi

# --- install and purge ------------------------------------------------------------------------

# dpkg installs the package into a scratch root with an empty database of its own, and purges it
# again, as apt-get purge has it done; the host's system is left alone. The libraries the package
# depends on are not there, and it has no scripts that would need them.
target=$work/target
mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
touch "$target/var/lib/dpkg/status"
in_target() { dpkg --root="$target" --log="$work/dpkg.log" --force-not-root "$@"; }

# The paths the package holds, as dpkg -L names them.
contents=$(awk '{sub(/^\./, "", $NF); sub(/\/$/, "", $NF); if ($NF != "") print $NF}' \
    <<<"$listing" | sort)
if ! in_target --force-depends --install "$deb" >"$work/install.log" 2>&1; then
    not_ok "dpkg installs the package into an empty root" "$(cat "$work/install.log")"
else
    installed=$(in_target --listfiles orlune 2>&1 | grep -vx '/\.' | sort || true)
    absent=$(while IFS= read -r path; do
        [ -e "$target$path" ] || echo "$path"
    done <<<"$installed")
    if [ "$installed" = "$contents" ] && [ -z "$absent" ]; then
        ok "dpkg installs the package into an empty root, each of its files where dpkg -L says"
    else
        not_ok "dpkg installs the package into an empty root, each of its files where dpkg -L says" \
            "listed but absent: $absent" \
            "dpkg -L against the archive:" "$(diff <(echo "$contents") <(echo "$installed"))"
    fi

    in_target --purge orlune >"$work/purge.log" 2>&1 \
        || not_ok "dpkg purges the package" "$(cat "$work/purge.log")"
    # Nothing the package held is left, nor anything else outside dpkg's database; and the
    # database has no record of it.
    left=$(find "$target" -mindepth 1 -path "$target/var/lib/dpkg" -prune -o -printf '/%P\n' \
        | grep -vx -e /var -e /var/lib || true)
    record=$(compgen -G "$target/var/lib/dpkg/info/orlune.*" || true)
    record+=$(dpkg-query --admindir="$target/var/lib/dpkg" --show --showformat='${Status}' \
        orlune 2>/dev/null | grep -v ' not-installed$' || true)
    if [ -n "$installed" ] && [ -z "$left" ] && [ -z "$record" ]; then
        ok "purged, it leaves none of the $(wc -l <<<"$installed") files and folders it installed"
    else
        not_ok "purged, it leaves none of the $(wc -l <<<"$installed") files and folders it installed" \
            "left: $left" "dpkg's record: $record"
    fi
fi

# --- what Debian's tools say ----------------------------------------------------------------

# Every tag lintian has at the pedantic level: errors and warnings fail, and hardening tags at
# any level. AppStream's url-homepage-missing is allowed: the project has no home page. lintian
# says only that appstreamcli validate-tree found a problem, so ask it which.
if lintian --pedantic --display-info --fail-on none "$deb" >"$work/lintian.log" 2>&1; then
    tags=$(grep -E '^[EW]: |hardening' "$work/lintian.log" || true)
    if grep -q 'appstream-metadata-validation-failed' <<<"$tags"; then
        appstream=$(appstreamcli validate-tree --no-net --no-color "$root" 2>&1 || true)
        problems=$(sed -nE 's/^ *[EW]: [^ ]*: ([a-z0-9-]+).*/\1/p' <<<"$appstream" | sort -u)
        if [ "$problems" = url-homepage-missing ]; then
            tags=$(grep -v 'appstream-metadata-validation-failed' <<<"$tags" || true)
        else
            tags+=$'\n'$appstream
        fi
    fi
    if [ -z "$tags" ]; then
        ok "lintian --pedantic has no error, warning or hardening tag"
    else
        not_ok "lintian --pedantic has no error, warning or hardening tag" "$tags"
    fi
else
    not_ok "lintian runs" "$(cat "$work/lintian.log")"
fi

report=$(hardening-check "$root/usr/bin/orlune" 2>&1 || true)
missing=()
for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    grep -q "^ $feature: yes" <<<"$report" || missing+=("$feature")
done
if [ ${#missing[@]} -eq 0 ]; then
    ok "hardening-check: PIE, stack protector, fortify, RELRO and immediate binding"
else
    not_ok "hardening-check: PIE, stack protector, fortify, RELRO and immediate binding" \
        "missing: ${missing[*]}" "$report"
fi

# --- the same bytes ---------------------------------------------------------------------------

# A second build of the commit, in another folder and with SOURCE_DATE_EPOCH given.
again=$work/again/${deb##*/}
if ! package "$work/again" SOURCE_DATE_EPOCH="$commit_time" || [ ! -f "$again" ]; then
    not_ok "a second build writes the package again" "$(tail -n 40 "$work/again.log")"
elif cmp -s "$deb" "$again"; then
    ok "a second build of the commit, in another folder, gives the same bytes"
else
    not_ok "a second build of the commit, in another folder, gives the same bytes" \
        "$(cmp "$deb" "$again" 2>&1)" \
        "$(diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$again") 2>&1 | head -n 10)"
fi

# --- the maintainer without DEBEMAIL ---------------------------------------------------------

# maintainer_of ENVIRONMENT...: the configure step's maintainer lines, and the maintainer cpack
# would write, with nothing but ENVIRONMENT to take it from.
maintainer_of()
{
    local folder=$work/unnamed
    rm -rf "$folder"
    env -u DEBEMAIL -u DEBFULLNAME -u EMAIL -u NAME "$@" cmake -S "$source_dir" -B "$folder" \
        -DORLUNE_QT_MAJOR="$qt" -DBUILD_TESTING=OFF >"$folder.log" 2>&1 || return 1
    grep -i 'maintainer' "$folder.log"
    sed -n 's/^set(CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' "$folder/CPackConfig.cmake"
}
said=$(maintainer_of 2>&1 || true)
if [ "$(grep -c 'maintainer' <<<"$said")" -eq 1 ] && grep -q 'no maintainer address' <<<"$said" \
    && [ "$(tail -n1 <<<"$said")" = "Orlune developers" ]; then
    ok "without DEBEMAIL or EMAIL the build says in one line that there is no maintainer address"
else
    not_ok "without DEBEMAIL or EMAIL the build says in one line that there is no maintainer address" \
        "$said"
fi
said=$(maintainer_of DEBFULLNAME="Ann Builder" EMAIL=ann@example.org 2>&1 || true)
if [ "$(tail -n1 <<<"$said")" = "Ann Builder <ann@example.org>" ]; then
    ok "DEBFULLNAME and EMAIL make the maintainer when DEBEMAIL is unset"
else
    not_ok "DEBFULLNAME and EMAIL make the maintainer when DEBEMAIL is unset" "$said"
fi

summary
