# Shared by the end-to-end scripts that find the clock in pictures of the screen (sway, labwc).
# The script defines dial_place, which prints "X Y" of the dial it sees, and pointer, which runs
# the pointer tool; it sets label, and face_x, face_y, face_w, face_h to where the dial's opaque
# part lies in its picture.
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

after_drag() { :; }

# place: "X Y" of the clock, from the screen.
place() { dial_place place; }

# drag_by MOTION STEPS DX DY: a left drag from the dial's centre by (DX, DY) in that many even
# steps, 15 ms apart when there are many, with the motion of a mouse (rel) or of a tablet or a
# virtual machine's pointer (abs). The script may define after_drag, to park the pointer, say.
drag_by()
{
    local motion=$1 steps=$2 dx=$3 dy=$4 x y i pause=0 moves=()
    read -r x y <<<"$(place)"
    x=$((x + face_x + face_w / 2))
    y=$((y + face_y + face_h / 2))
    [ "$steps" -lt 10 ] || pause=15
    for ((i = 1; i <= steps; i++)); do
        if [ "$motion" = rel ]; then
            moves+=(rel $((dx * i / steps - dx * (i - 1) / steps)) \
                $((dy * i / steps - dy * (i - 1) / steps)) wait "$pause")
        else
            moves+=(move $((x + dx * i / steps)) $((y + dy * i / steps)) wait "$pause")
        fi
    done
    pointer move "$x" "$y" wait 100 press left wait 100 "${moves[@]}" wait 150 release left \
        wait 150
    after_drag
}
