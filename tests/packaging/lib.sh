# Shared by the packaging checks: a scratch folder, result lines and the closing count (those
# from xvfb_lib.sh), and what an installation of Orlune consists of.
# shellcheck shell=bash

work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-packaging.XXXXXX")
# shellcheck source=../xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_lib.sh"

# check WHAT COMMAND...: passes when the command succeeds, shows its output when it fails.
check()
{
    local what=$1 output
    shift
    if output=$("$@" 2>&1); then
        ok "$what"
    else
        not_ok "$what" "$*:" "$output"
    fi
}

need_tools()
{
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null \
            || die "$tool is installed" "$tool is missing: tools/install-deps.sh installs it"
    done
}

# The nine face pictures, each also at twice the resolution ("<name>@2x.png"), the same in the
# source tree and wherever they are installed.
face_names=(
    Золотые_часы.png Золотые_часыM100.png Золотые_часыD2.png
    Квадратные.png КвадратныеM100.png КвадратныеD2.png
    Двухслойные.png ДвухслойныеM100.png ДвухслойныеD2.png
)
face_pictures=("${face_names[@]}" "${face_names[@]/%.png/@2x.png}")
icon_sizes=(16 22 24 32 48 64 128 256)

# check_layout WHAT ROOT DATADIR BINDIR SOURCE BUILD: the files an installation of Orlune consists
# of.
check_layout()
{
    local what=$1 root=$2 data=$2/$3 bin=$2/$4 source=$5 build=$6 missing=() name size
    [ -x "$bin/orlune" ] || missing+=("${bin#"$root"/}/orlune (executable)")
    for name in "${face_pictures[@]}"; do
        cmp -s "$source/resources/$name" "$data/orlune/$name" \
            || missing+=("${data#"$root"/}/orlune/$name (as in resources/)")
    done
    local pictures
    pictures=$({ compgen -G "$data/orlune/*.png" || true; } | wc -l)
    [ "$pictures" -eq ${#face_pictures[@]} ] \
        || missing+=("${#face_pictures[@]} pictures in ${data#"$root"/}/orlune, not $pictures")
    cmp -s "$source/resources/desktop/orlune.desktop" "$data/applications/orlune.desktop" \
        || missing+=("${data#"$root"/}/applications/orlune.desktop")
    cmp -s "$build/share/metainfo/io.github.orlune.Orlune.metainfo.xml" \
        "$data/metainfo/io.github.orlune.Orlune.metainfo.xml" \
        || missing+=("${data#"$root"/}/metainfo/io.github.orlune.Orlune.metainfo.xml")
    cmp -s "$source/resources/debian/copyright" "$data/doc/orlune/copyright" \
        || missing+=("${data#"$root"/}/doc/orlune/copyright")
    for size in "${icon_sizes[@]}"; do
        name=icons/hicolor/${size}x${size}/apps/orlune.png
        cmp -s "$source/resources/$name" "$data/$name" || missing+=("${data#"$root"/}/$name")
    done
    cmp -s "$source/docs/orlune.1" <(gzip -dc "$data/man/man1/orlune.1.gz" 2>/dev/null) \
        || missing+=("${data#"$root"/}/man/man1/orlune.1.gz (docs/orlune.1, compressed)")
    if [ ${#missing[@]} -eq 0 ]; then
        ok "$what"
    else
        not_ok "$what" "missing or different:" "${missing[@]}"
    fi
}
