# The drags every end-to-end test puts the clock through, one table for all of them: with a
# mouse's relative motion and with the absolute motion of a tablet or a virtual machine's pointer;
# in thirty slow steps, three fast ones and a single jump; as the first drag after the clock
# started and as a later one. After each, the compositor must have the clock exactly where the
# pointer went, and Save position must write that place.
#
# Source after tests/xvfb_lib.sh. The test script defines what only it knows how to do:
#   drag_by MOTION STEPS DX DY  a left drag from the dial's centre by (DX, DY) in STEPS even steps,
#                               MOTION rel or abs; one step is a jump
#   clock_corner                prints "X Y", where the compositor has the clock's corner now
#                               (by default place)
#   expect_clock_at WHAT X Y    checks that the clock gets there (by default expect_place)
#   save_position               picks Save position in the clock's menu; fails if it couldn't
#   restart_clock               ends the clock and starts it again, at its saved place
# and sets settings to the settings file's path and label to what the lines start with.
# shellcheck shell=bash disable=SC2154  # settings and label come from the test script

clock_corner() { place; }
expect_clock_at() { expect_place "$@"; }

# MOTION WHEN STEPS DX DY
drag_cases=(
    "rel first 30 -300 200"
    "rel later 3 400 -150"
    "rel later 1 -100 -50"
    "abs first 30 -300 200"
    "abs later 3 400 -150"
    "abs later 1 -100 -50"
)

# run_drag_cases [MOTION...]: the cases of those motions (both by default).
run_drag_cases()
{
    local motions=" ${*:-rel abs} " case motion when steps dx dy x y what
    local -A device=([rel]="a mouse" [abs]="an absolute pointer")
    for case in "${drag_cases[@]}"; do
        read -r motion when steps dx dy <<<"$case"
        [[ $motions == *" $motion "* ]] || continue
        [ "$when" = later ] || restart_clock
        read -r x y <<<"$(clock_corner)"
        what="the $when drag with ${device[$motion]} by ($dx, $dy)"
        case $steps in
        1) what="$what, in one jump" ;;
        *) what="$what, in $steps steps" ;;
        esac
        drag_by "$motion" "$steps" "$dx" "$dy"
        expect_clock_at "after $what" $((x + dx)) $((y + dy))
        read -r x y <<<"$(clock_corner)"
        if ! save_position; then
            not_ok "$label: Save position after $what" "the menu did not take the choice"
            continue
        fi
        # shellcheck disable=SC2317  # called by wait_until
        saved() { grep -q "\"x\": $x," "$settings" && grep -q "\"y\": $y," "$settings"; }
        if wait_until 10 saved; then
            ok "$label: Save position after $what records ($x, $y)"
        else
            not_ok "$label: Save position after $what records ($x, $y)" \
                "$(tr -d '\n' <"$settings")"
        fi
    done
}
