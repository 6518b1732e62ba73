# Shared by the packaging checks: result lines, a scratch folder and the closing count.
# shellcheck shell=bash

passed=0
failed=0
work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-packaging.XXXXXX")
on_exit=()

cleanup()
{
    local command
    for command in "${on_exit[@]}"; do eval "$command" || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

ok()
{
    passed=$((passed + 1))
    echo "ok   $1"
}

not_ok()
{
    failed=$((failed + 1))
    echo "FAIL $1" >&2
    shift
    local line
    for line in "$@"; do echo "     $line" >&2; done
}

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

summary()
{
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# A failure that leaves nothing sensible to check after it.
die()
{
    not_ok "$@"
    summary
    exit 1
}

need_tools()
{
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null \
            || die "$tool is installed" "$tool is missing: tools/install-deps.sh installs it"
    done
}

# Runs the command every 50 ms until it succeeds or the seconds run out.
wait_until()
{
    local seconds=$1
    shift
    local tries=$((seconds * 20))
    while ! "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.05
    done
}

# The nine face pictures, the same in the source tree and wherever they are installed.
face_names=(
    Золотые_часы.png Золотые_часыM100.png Золотые_часыD2.png
    Квадратные.png КвадратныеM100.png КвадратныеD2.png
    Двухслойные.png ДвухслойныеM100.png ДвухслойныеD2.png
)
icon_sizes=(16 22 24 32 48 64 128 256)

# check_layout WHAT ROOT DATADIR BINDIR SOURCE: the files an installation of Orlune consists of.
check_layout()
{
    local what=$1 root=$2 data=$2/$3 bin=$2/$4 source=$5 missing=() name size
    [ -x "$bin/orlune" ] || missing+=("${bin#"$root"/}/orlune (executable)")
    for name in "${face_names[@]}"; do
        cmp -s "$source/resources/$name" "$data/orlune/$name" \
            || missing+=("${data#"$root"/}/orlune/$name (as in resources/)")
    done
    local pictures
    pictures=$({ compgen -G "$data/orlune/*.png" || true; } | wc -l)
    [ "$pictures" -eq 9 ] \
        || missing+=("exactly nine pictures in ${data#"$root"/}/orlune, not $pictures")
    cmp -s "$source/resources/desktop/orlune.desktop" "$data/applications/orlune.desktop" \
        || missing+=("${data#"$root"/}/applications/orlune.desktop")
    cmp -s "$source/resources/desktop/io.github.orlune.Orlune.metainfo.xml" \
        "$data/metainfo/io.github.orlune.Orlune.metainfo.xml" \
        || missing+=("${data#"$root"/}/metainfo/io.github.orlune.Orlune.metainfo.xml")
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
