# Shared by the end-to-end scripts that find the clock in pictures of the screen (sway, labwc).
# The script defines dial_place, which prints "X Y" of the dial it sees, and sets label.
# shellcheck shell=bash

# expect_place WHAT X Y: the dial gets there (a slow clock may take a moment to follow).
expect_place()
{
    local found
    # shellcheck disable=SC2317  # called by wait_until
    found_there()
    {
        found=$(dial_place "$(echo "$1" | tr -cs 'a-z0-9' '-')")
        [ "$found" = "$2 $3" ]
    }
    if wait_until 5 found_there "$@"; then
        ok "$label: $1 at ($2, $3)"
    else
        not_ok "$label: $1" "expected the clock at ($2, $3), found it at (${found:-nowhere})"
    fi
}
