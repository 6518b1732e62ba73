#!/usr/bin/env bash
# Checks the launcher, the AppStream data, the manual page and the icons as the desktop, software
# centres and man read them, and that they agree with each other and with the program.
#
# usage: metadata.sh SOURCE_DIR VERSION path/to/orlune-facegen BUILD_DIR
set -euo pipefail

usage="usage: metadata.sh SOURCE_DIR VERSION FACEGEN BUILD_DIR"
source_dir=${1:?$usage}
version=${2:?$usage}
facegen=${3:?$usage}
build_dir=${4:?$usage}
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
need_tools desktop-file-validate appstreamcli groff file cmp

desktop=$source_dir/resources/desktop/orlune.desktop
# The metainfo as the build writes it, with the release filled in.
metainfo=$build_dir/share/metainfo/io.github.orlune.Orlune.metainfo.xml
copyright=$source_dir/resources/debian/copyright
man_page=$source_dir/docs/orlune.1

check "desktop-file-validate accepts the launcher" desktop-file-validate "$desktop"
# --no-net: screenshot URLs are not fetched. Warnings fail as errors do, but one: the project has
# no public address to give as its homepage, and AppStream 1.0 warns that there is none.
validation=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || true
problems=$(sed -nE 's/^[EW]: [^ ]*: ([a-z0-9-]+).*/\1/p' <<<"$validation" | sort -u | tr '\n' ' ')
if grep -Eq '^. Validation was successful' <<<"$validation" \
    || [ "$problems" = "url-homepage-missing " ]; then
    ok "appstreamcli validate accepts the metainfo"
else
    not_ok "appstreamcli validate accepts the metainfo" "$validation"
fi

# key FILE KEY: the value of KEY in the [Desktop Entry] group.
key()
{
    sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$1"'=//p}' "$desktop" | head -n1
}
# Exec and StartupWMClass name the installed binary, Icon the icons installed beside it.
launcher="Exec=$(key Exec) Icon=$(key Icon) StartupWMClass=$(key StartupWMClass)"
launcher+=" Terminal=$(key Terminal) Type=$(key Type)"
if [ "$launcher" = "Exec=orlune Icon=orlune StartupWMClass=orlune Terminal=false Type=Application" ]
then
    ok "the launcher starts orlune with its icon, without a terminal"
else
    not_ok "the launcher starts orlune with its icon, without a terminal" "$launcher"
fi
if [ -n "$(key 'Comment\[ru\]')" ] && [ -n "$(key Comment)" ] \
    && grep -Eq '(^|;)Utility;(.*;)?Clock;' <<<"$(key Categories)"; then
    ok "the launcher has English and Russian comments and sits with the clocks"
else
    not_ok "the launcher has English and Russian comments and sits with the clocks" \
        "Comment=$(key Comment)" "Comment[ru]=$(key 'Comment\[ru\]')" \
        "Categories=$(key Categories)"
fi

# The metainfo must name the launcher as installed and this release.
if grep -q '<launchable type="desktop-id">orlune.desktop</launchable>' "$metainfo" \
    && grep -q "<release version=\"$version\"" "$metainfo" \
    && grep -q '<id>io.github.orlune.Orlune</id>' "$metainfo"; then
    ok "the metainfo launches orlune.desktop and lists release $version"
else
    not_ok "the metainfo launches orlune.desktop and lists release $version" \
        "$(grep -E '<id>|<launchable|<release ' "$metainfo")"
fi

developer='<developer id="io\.github\.orlune">\s*<name>Orlune developers</name>\s*</developer>'
if grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"/>" "$metainfo" \
    && ! grep -Eiq 'https?://|example\.|@' "$metainfo" \
    && tr -d '\n' <"$metainfo" | grep -Eq "$developer"; then
    ok "the metainfo dates release $version, names Orlune developers and no placeholder host"
else
    not_ok "the metainfo dates release $version, names Orlune developers and no placeholder host" \
        "$(grep -Ei '<release |<developer|<name>|https?://|example\.|@' "$metainfo")"
fi

# One licence, GPL-3.0-or-later, named alike in the LICENSE file, the metainfo and Debian's
# copyright file.
spdx=GPL-3.0-or-later
licence=$source_dir/LICENSE
license_fields=$(sed -n 's/^License: //p' "$copyright" | sort -u)
if grep -q "<project_license>$spdx</project_license>" "$metainfo" \
    && tr '\n' ' ' <"$licence" | tr -s ' ' | grep -q "SPDX identifier $spdx" \
    && grep -q 'https://www.gnu.org/licenses/gpl-3.0' "$licence" \
    && grep -q '/usr/share/common-licenses/GPL-3' "$licence" \
    && [ "$license_fields" = "$spdx" ]; then
    ok "LICENSE, the metainfo and the copyright file all say $spdx"
else
    not_ok "LICENSE, the metainfo and the copyright file all say $spdx" \
        "metainfo: $(grep '<project_license>' "$metainfo")" "copyright: $license_fields"
fi
# The licence's own words go with the program, not a summary of them: LICENSE ends with the
# whole text of the GPL version 3, as Debian's base-files has it.
gpl=/usr/share/common-licenses/GPL-3
if [ -s "$gpl" ] && tail -n "$(wc -l <"$gpl")" "$licence" | cmp -s - "$gpl"; then
    ok "LICENSE has the whole text of the GPL version 3"
else
    not_ok "LICENSE has the whole text of the GPL version 3" \
        "$(diff <(tail -n "$(wc -l <"$gpl")" "$licence") "$gpl" 2>&1 | head -n 5)"
fi
# copyright-format 1.0: a header paragraph, a Files paragraph for everything and a stand-alone
# License paragraph whose text, in continuation lines, points to the system's copy.
paragraphs=$(awk 'BEGIN { RS = "" } { split($0, f, ":"); printf "%s;", f[1] }' "$copyright")
if [ "$(head -n1 "$copyright")" \
    = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
    && [ "$paragraphs" = "Format;Files;License;" ] \
    && grep -q '^Files: \*$' "$copyright" && grep -q '^Copyright: .*Orlune developers' "$copyright" \
    && grep -q '^ .*"/usr/share/common-licenses/GPL-3"' "$copyright" \
    && ! grep -Evq '^([A-Z][A-Za-z-]*: .*| .+|)$' "$copyright"; then
    ok "the copyright file is in Debian's machine-readable format"
else
    not_ok "the copyright file is in Debian's machine-readable format" "paragraphs: $paragraphs" \
        "$(grep -Ev '^([A-Z][A-Za-z-]*: .*| .+|)$' "$copyright")"
fi

if output=$(groff -man -ww -z "$man_page" 2>&1) && [ -z "$output" ]; then
    ok "the manual page formats without warnings"
else
    not_ok "the manual page formats without warnings" "$output"
fi
rendered=$(groff -man -Tutf8 -P-cbou "$man_page" 2>/dev/null)
sections=()
for section in NAME SYNOPSIS DESCRIPTION 'CONTEXT MENU' FILES ENVIRONMENT 'EXIT STATUS' \
    'RESETTING THE POSITION'; do
    grep -q "^$section\$" <<<"$rendered" || sections+=("$section")
done
for name in clkn.json clkn.json.broken orlune-orlune.desktop share/orlune HOME SNAP_USER_DATA \
    LC_ALL LC_CTYPE LANG LANGUAGE QT_QPA_PLATFORM WAYLAND_DISPLAY XDG_SESSION_TYPE \
    QT_XCB_GL_INTEGRATION; do
    grep -qF -- "$name" <<<"$rendered" || sections+=("$name")
done
if [ ${#sections[@]} -eq 0 ] && grep -q "Orlune $version" <<<"$rendered"; then
    ok "the manual page has its sections, files and variables, for version $version"
else
    not_ok "the manual page has its sections, files and variables, for version $version" \
        "missing: ${sections[*]:-} $(grep -q "Orlune $version" <<<"$rendered" || echo "version")"
fi

# Each hicolor icon is a square RGBA PNG of its folder's size.
wrong=()
for size in "${icon_sizes[@]}"; do
    icon=$source_dir/resources/icons/hicolor/${size}x${size}/apps/orlune.png
    description=$(file -b "$icon" 2>&1)
    [[ $description == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] \
        || wrong+=("$icon: $description")
done
if [ ${#wrong[@]} -eq 0 ]; then
    ok "the icons are RGBA PNGs of 16 to 256 px"
else
    not_ok "the icons are RGBA PNGs of 16 to 256 px" "${wrong[@]}"
fi

# The committed pictures must be what the generator draws, or `make faces` would change them.
# Pixels are compared, not bytes: another Qt or zlib encodes the same picture differently, and
# Qt 6 antialiases a shade apart from Qt 5.
same_picture()
{
    [ -f "$1" ] && [ -f "$2" ] && [ "$(pixels_differ "$1" "$2" 2%)" = 0 ]
}
if QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work "$facegen" "$work/drawn" \
    >"$work/facegen.log" 2>&1; then
    stale=()
    for size in "${icon_sizes[@]}"; do
        name=icons/hicolor/${size}x${size}/apps/orlune.png
        same_picture "$work/drawn/$name" "$source_dir/resources/$name" \
            || stale+=("resources/$name")
    done
    for name in "${face_pictures[@]}"; do
        same_picture "$work/drawn/$name" "$source_dir/resources/$name" \
            || stale+=("resources/$name")
    done
    if [ ${#stale[@]} -eq 0 ]; then
        ok "the icons and faces in resources/ are what orlune-facegen draws"
    else
        not_ok "the icons and faces in resources/ are what orlune-facegen draws" \
            "run make faces; these differ:" "${stale[@]}"
    fi
else
    not_ok "orlune-facegen draws the pictures" "$(cat "$work/facegen.log")"
fi

summary
