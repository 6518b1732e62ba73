# Shared by the end-to-end scripts that find the clock in pictures of the screen (sway, labwc).
# The script defines dial_place, which prints "X Y" of the dial it sees, and pointer, which runs
# the pointer tool; it sets label, and face_x, face_y, face_w, face_h to where the dial's opaque
# part lies in its picture.
# The script also sets background to the colour where no window is, as ImageMagick reads it.
# shellcheck shell=bash disable=SC2154  # set by the script that sources this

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
    if wait_until 10 found_there "$@"; then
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

# --- the face after a change of scale --------------------------------------------------------
# The script defines output_shot OUTPUT WHAT, which takes a picture of one output in its own
# pixels and prints its path, and start_clock, which starts the clock (its process in clock_pid)
# and returns once it runs, whether or not its dial is in sight yet. It sets settings to the
# settings file's path, and place_x, place_y to where the dial is looked for, in the output's
# logical pixels. Before any clock runs, it takes the squares without a clock by reference:
# crop OUTPUT SCALE empty-OUTPUT-SCALE, at each scale.

# place_in_settings X Y: a clock of the large gold face at (X, Y), as the settings file keeps it.
place_in_settings()
{
    printf '{\n  "cifer": "%s",\n  "x": %d,\n  "y": %d,\n  "size": "b",\n  "auto": "off"\n}' \
        '\u0417\u043e\u043b\u043e\u0442\u044b\u0435_\u0447\u0430\u0441\u044b.png' "$1" "$2" \
        >"$settings"
}

# crop OUTPUT SCALE WHAT: writes $work/WHAT.png, the square where the clock's dial stands at
# (place_x, place_y), in the output's own pixels, with the middle, where the hands turn, blacked
# out; prints "X Y W H" of it. Where the dial stands is found by place, not by a background colour:
# sway 1.10 draws its own wallpaper at a fractional scale.
crop()
{
    local output=$1 scale=$2 what=$3 file x y size r
    x=$(awk "BEGIN { print int($place_x * $scale + 0.5) }")
    y=$(awk "BEGIN { print int($place_y * $scale + 0.5) }")
    size=$(awk "BEGIN { print int(250 * $scale + 0.5) }")
    # Past the longest hand (110 pixels at 1x) and its pen.
    r=$(awk "BEGIN { print int(115 * $scale + 0.5) }")
    file=$(output_shot "$output" "$what")
    convert "$file" -crop "${size}x${size}+$x+$y" +repage -fill black \
        -draw "circle $((size / 2)),$((size / 2)) $((size / 2 + r)),$((size / 2))" "$work/$what.png"
    echo "$x $y $size $size"
}

# dial OUTPUT SCALE WHAT: crop, when the dial is there: its rim differs from the same
# square without a clock.
dial()
{
    local found differ
    found=$(crop "$@")
    differ=$(pixels_differ "$work/$3.png" "$work/empty-$1-$2.png" 2%)
    local _ w h
    read -r _ _ w h <<<"$found"
    [[ $differ =~ ^[0-9]+$ ]] && [ "$differ" -gt $((w * h / 20)) ] && echo "$found"
    return 0
}

# settles_to WHAT OUTPUT SCALE REFERENCE: the dial comes to look exactly like the REFERENCE taken
# of a clock started there: at the same place, with the same rim but for a few pixels.
settles_to()
{
    local what=$1 output=$2 scale=$3 reference=$4 found differ=
    local expected
    expected=$(cat "$work/$reference.box")
    # shellcheck disable=SC2317  # called by wait_until
    alike()
    {
        found=$(dial "$output" "$scale" "$what")
        [ "$found" = "$expected" ] || return 1
        differ=$(pixels_differ "$work/$what.png" "$work/$reference.png" 2%)
        # A face made for another scale and stretched differs in a fifth of them or more.
        local _ _ w h
        read -r _ _ w h <<<"$found"
        [[ $differ =~ ^[0-9]+$ ]] && [ "$differ" -le $((w * h / 200)) ]
    }
    if wait_until 10 alike; then
        ok "${label:+$label: }$what: at its place, as sharp as a clock started there ($found, $differ pixels differ)"
    else
        not_ok "${label:+$label: }$what: not what a clock started there shows" \
            "found ($found), a clock started there: ($expected); ${differ:-?} pixels differ" \
            "screen: $(output_shot "$output" seen)" \
            "pictures: $what.png and $reference.png in $work (kept with ORLUNE_KEEP_WORK=1)"
    fi
}

# reference OUTPUT SCALE NAME: the dial of a clock started at the place in the settings file,
# once two pictures of it in a row are alike: its first may come before it knows its scale.
reference()
{
    start_clock
    local found='' last=''
    # shellcheck disable=SC2317  # called by wait_until
    steady()
    {
        last=$found
        [ ! -e "$work/$3.png" ] || mv "$work/$3.png" "$work/$3-before.png"
        found=$(dial "$1" "$2" "$3")
        [ -n "$found" ] && [ "$found" = "$last" ] \
            && [ "$(pixels_differ "$work/$3.png" "$work/$3-before.png" 2%)" = 0 ]
    }
    wait_until 10 steady "$@" || die "a clock started at ${2}x doesn't come to rest" "(${found:-no dial})"
    echo "$found" >"$work/$3.box"
    stop_clock
}

# key NAME: presses a key with a keyboard that stays a while, as the clock reads it late on a
# loaded machine; prints the keyboard's process, to be ended with end_key once the key has done
# its work.
key()
{
    wtype -s 300 -k "$1" -s 15000 >/dev/null 2>&1 &
    echo $!
}
end_key()
{
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# pixel_shown X Y: whether the pixel there is other than the background. One pixel is read in a
# few milliseconds, where the whole screen takes a few hundred.
pixel_shown()
{
    local seen
    seen=$(grim -g "$1,$2 1x1" -t ppm - 2>/dev/null | convert - -format '%[pixel:p{0,0}]' \
        info: 2>/dev/null) || return 1
    [ -n "$seen" ] && [ "$seen" != "$(convert xc:"$background" -format '%[pixel:p{0,0}]' info:)" ]
}

# menu_key_opens_menu WHEN SHOWN GONE: presses the menu key and checks that the menu opens
# (SHOWN) and that Escape closes it again (GONE). wtype's keyboard exists only while it runs, and a
# key the clock hasn't read by the time the keyboard goes is lost: each stays until its key has
# done its work.
menu_key_opens_menu()
{
    local when=$1 shown=$2 gone=$3 keyboard
    keyboard=$(key Menu)
    if wait_until 10 "$shown"; then
        ok "$label: the menu key opens the menu after $when"
        end_key "$keyboard"
        keyboard=$(key Escape)
        if wait_until 10 "$gone"; then
            ok "$label: Escape closes the menu after $when"
        else
            not_ok "$label: Escape closes the menu after $when"
        fi
    else
        not_ok "$label: the menu key opens the menu after $when"
    fi
    end_key "$keyboard"
}
