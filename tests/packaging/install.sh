#!/usr/bin/env bash
# Installs the build with `cmake --install` into a scratch prefix, checks the files it lays out,
# and starts the installed clock on a private X server: it must find its pictures beside itself
# and show the gold face.
#
# usage: install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build_dir=${1:?usage: install.sh BUILD_DIR SOURCE_DIR}
source_dir=${2:?usage: install.sh BUILD_DIR SOURCE_DIR}
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
need_tools cmake Xvfb xdotool xprop import convert gzip cmp

# A prefix far from the build tree, so only the installed pictures can be found.
prefix=$work/installed/usr
if cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
    ok "cmake --install into a scratch prefix"
else
    die "cmake --install into a scratch prefix" "$(cat "$work/install.log")"
fi
check_layout "the prefix has the program, faces, launcher, metainfo, copyright, icons and manual page" \
    "$prefix" share bin "$source_dir" "$build_dir"

# --- the installed clock --------------------------------------------------------------------

start_xvfb 1280 800 || die "Xvfb starts" "$(cat "$work/xvfb.log")"

# Started by its bare name through PATH, as the launcher's Exec=orlune does.
PATH=$prefix/bin:$PATH orlune >"$work/clock.log" 2>&1 &
clock_pid=$!
on_exit+=("kill $clock_pid 2>/dev/null")

clock_window=
find_clock()
{
    clock_window=$(xdotool search --onlyvisible --pid "$clock_pid" --name '^Orlune$' \
        2>/dev/null | head -n1)
    [ -n "$clock_window" ]
}
wait_until 10 find_clock \
    || die "the installed clock shows its window" "$(cat "$work/clock.log")"

geometry()
{
    # shellcheck disable=SC2034  # all set by the eval
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$clock_window")"
    echo "$X $Y $WIDTH $HEIGHT"
}
at_default_place() { [ "$(geometry)" = "770 10 250 250" ]; }
if wait_until 10 at_default_place; then
    ok "the installed clock shows a 250x250 dial at (W-510, 10)"
else
    not_ok "the installed clock shows a 250x250 dial at (W-510, 10)" \
        "the X server has $(geometry) (x y width height)"
fi

# The launcher's StartupWMClass has to match the window's class for docks to group them.
wm_class=$(xprop -id "$clock_window" WM_CLASS 2>&1)
if grep -q '"orlune"' <<<"$wm_class"; then
    ok "the window's class is orlune, as StartupWMClass says"
else
    not_ok "the window's class is orlune, as StartupWMClass says" "$wm_class"
fi

settings=$HOME/.config/Orlune/clkn.json
# Золотые_часы as the settings file writes it, JSON-escaped.
gold_json='\u0417\u043e\u043b\u043e\u0442\u044b\u0435_\u0447\u0430\u0441\u044b'
settings_written() { grep -q '"x": 770' "$settings" 2>/dev/null; }
if wait_until 10 settings_written \
    && grep -qF "\"cifer\": \"$gold_json.png\"" "$settings"; then
    ok "the first start writes the settings file with the gold face"
else
    not_ok "the first start writes the settings file with the gold face" \
        "$(cat "$settings" 2>&1)"
fi

# The bezel lies beyond the longest hand, so there the screen shows the gold picture itself;
# a clock that did not find its pictures paints a plain dial instead.
face=$source_dir/resources/Золотые_часы.png
points=("125 6" "6 125" "244 125" "125 244" "40 40" "210 210")
pixel()
{
    convert "$1" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" \
        -crop "1x1+$2+$3" +repage info: 2>/dev/null
}
shows_gold()
{
    mismatches=("import could not take a screenshot")
    import -display "$DISPLAY" -window root "$work/shot.png" 2>/dev/null || return 1
    mismatches=()
    local x y want got
    for point in "${points[@]}"; do
        read -r x y <<<"$point"
        want=$(pixel "$face" "$x" "$y")
        got=$(pixel "$work/shot.png" $((770 + x)) $((10 + y)))
        close_enough "$want" "$got" || mismatches+=("($x, $y): picture $want, screen $got")
    done
    [ ${#mismatches[@]} -eq 0 ]
}
close_enough()
{
    local a b i
    read -ra a <<<"$1"
    read -ra b <<<"$2"
    [ ${#a[@]} -eq 3 ] && [ ${#b[@]} -eq 3 ] || return 1
    for i in 0 1 2; do
        [ $((a[i] - b[i])) -le 2 ] && [ $((b[i] - a[i])) -le 2 ] || return 1
    done
}
if wait_until 10 shows_gold; then
    ok "the screen shows the installed gold face's bezel"
else
    not_ok "the screen shows the installed gold face's bezel" "${mismatches[@]}"
fi

summary
