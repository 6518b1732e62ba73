#!/usr/bin/env bash
# What each everyday command installs: `make run` what building and running the clock need, and
# none of the tests' compositors, window managers and X servers; `make test` all of that and the
# rest.
#
# usage: install_deps.sh SOURCE_DIR
set -euo pipefail

source_dir=$(realpath "${1:?usage: install_deps.sh SOURCE_DIR}")
work=$(mktemp -d "${TMPDIR:-/tmp}/orlune-deps.XXXXXX")
# shellcheck source=xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
cd "$source_dir"

for qt in 5 6; do
    run=$(tools/install-deps.sh --run --list "$qt")
    all=$(tools/install-deps.sh --list "$qt")
    qt_dev=qtbase5-dev
    [ "$qt" = 5 ] || qt_dev=qt6-base-dev
    tests_only=$(grep -xE 'sway|weston|kwin-wayland|mutter|openbox|xfwm4|labwc|xserver-xorg-core|xdotool|wtype|at-spi2-core' <<<"$run" || true)
    if [ -z "$tests_only" ] && grep -qx "$qt_dev" <<<"$run" && grep -qx xvfb <<<"$run"; then
        ok "Qt $qt: make run installs what building and running need, no test compositor"
    else
        not_ok "Qt $qt: make run installs what building and running need, no test compositor" \
            "for the tests only: ${tests_only//$'\n'/ }" "all: ${run//$'\n'/ }"
    fi
    missing=$(comm -23 <(sort -u <<<"$run") <(sort -u <<<"$all"))
    if [ -z "$missing" ] && grep -qx sway <<<"$all" && grep -qx kwin-wayland <<<"$all"; then
        ok "Qt $qt: make test installs all of that and the tests' compositors"
    else
        not_ok "Qt $qt: make test installs all of that and the tests' compositors" \
            "not there: ${missing//$'\n'/ }"
    fi
done

# The Makefile asks for the one or the other.
run_commands=$(make -n run QT=5)
test_commands=$(make -n test QT=5)
if grep -q 'install-deps.sh --run 5$' <<<"$run_commands" \
    && grep -qE 'install-deps.sh +5$' <<<"$test_commands"; then
    ok "make run asks for what running needs, make test for everything"
else
    not_ok "make run asks for what running needs, make test for everything" \
        "${run_commands%%$'\n'*}" "${test_commands%%$'\n'*}"
fi
summary
