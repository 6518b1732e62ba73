# Shared by the tools that make a fresh Debian system with debootstrap (tools/debian13.sh,
# tools/package-check.sh): the Debian archive to take it from, its apt sources, and the mounts a
# command inside needs. The system lies in $root.
# shellcheck shell=bash disable=SC2154  # root is the caller's

# machine_archive SUFFIX: the address of the Debian archive that this machine's apt takes its
# packages from, read from /etc/apt/sources.list.d/*.sources and /etc/apt/sources.list: the first
# enabled source of a Debian release whose suite ends with SUFFIX ("" for the release itself,
# "-security" for its security updates). Prints nothing when there is none.
machine_archive()
{
    local suffix=$1 sources=(/etc/apt/sources.list.d/*.sources) lists=(/etc/apt/sources.list)
    local releases='(buster|bullseye|bookworm|trixie|forky|duke|sid|oldstable|stable|testing|unstable)'
    {
        [ ! -e "${sources[0]}" ] || awk -v RS= -v pattern="^$releases$suffix\$" '
            {
                types = uris = suites = ""; enabled = 1
                n = split($0, lines, "\n")
                for (i = 1; i <= n; i++) {
                    line = lines[i]
                    if (line ~ /^[ \t]*#/) continue
                    if (match(line, /^[A-Za-z-]+:/)) {
                        key = tolower(substr(line, 1, RLENGTH - 1))
                        value = substr(line, RLENGTH + 1)
                        if (key == "types") types = value
                        else if (key == "uris") uris = value
                        else if (key == "suites") suites = value
                        else if (key == "enabled" && value ~ /no/) enabled = 0
                    }
                }
                if (!enabled || types !~ /(^|[ \t])deb([ \t]|$)/) next
                split(suites, names, /[ \t]+/)
                for (s in names) if (names[s] ~ pattern) { split(uris, first, /[ \t]+/)
                    for (u in first) if (first[u] != "") { print first[u]; exit } }
            }' "${sources[@]}"
        [ ! -e "${lists[0]}" ] || awk -v pattern="^$releases$suffix\$" '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) while ($i !~ /\]$/) i++
                if ($i ~ /^\[/ || $i ~ /\]$/) i++
                if ($(i + 1) ~ pattern) { print $i; exit }
            }' "${lists[@]}"
    } 2>/dev/null | head -n 1 || true
}

# Sets mirror and security: the archive that DEBIAN_MIRROR names (its security updates from the
# "-security" folder beside it), else this machine's.
find_archive()
{
    if [ -n "${DEBIAN_MIRROR:-}" ]; then
        mirror=$DEBIAN_MIRROR
        security=${mirror%/debian}/debian-security
    else
        mirror=$(machine_archive "")
        security=$(machine_archive -security)
        [ -n "$security" ] || security=${mirror%/debian}/debian-security
    fi
}

# make_system RELEASE: a minimal system of RELEASE in $root (which must not exist yet), with its apt
# sources; on failure, the end of debootstrap's log on stderr.
make_system()
{
    local release=$1 script=()
    if [ -z "$mirror" ]; then
        echo "this machine's apt names no Debian archive; say which in DEBIAN_MIRROR" >&2
        return 1
    fi
    command -v debootstrap >/dev/null || {
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
    }
    # An older debootstrap has no script for a release newer than itself; testing is made the
    # way unstable is.
    [ -e "/usr/share/debootstrap/scripts/$release" ] || script=(/usr/share/debootstrap/scripts/sid)
    mkdir -p "$root"
    debootstrap --variant=minbase "$release" "$root" "$mirror" "${script[@]}" \
        >"$root.debootstrap.log" 2>&1 || {
        tail -n 30 "$root.debootstrap.log" >&2
        return 1
    }
    write_sources "$release"
}

# write_sources RELEASE: the system's apt sources, from $mirror and $security. A stable release
# has updates; a testing archive, or the copy this machine reaches, may be older than the
# machine's clock: apt would call its Release file expired and take nothing from it.
write_sources()
{
    local release=$1
    case $release in
        bookworm | trixie)
            cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
SOURCES
            ;;
        *)
            cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror $release main
deb $security $release-security main
SOURCES
            echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99orlune-testing"
            ;;
    esac
}

system_mounts=(proc sys dev dev/pts dev/shm)

mount_system()
{
    mount -t proc proc "$root/proc"
    mount --bind /sys "$root/sys"
    mount --bind /dev "$root/dev"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
}

# Unmounts in reverse order; a run that was killed may have left some behind.
unmount_system()
{
    local i
    for ((i = ${#system_mounts[@]} - 1; i >= 0; i--)); do
        if mountpoint -q "$root/${system_mounts[i]}"; then
            umount "$root/${system_mounts[i]}" 2>/dev/null \
                || umount --lazy "$root/${system_mounts[i]}"
        fi
    done
}

# Processes started inside (a compositor a test left behind) would keep the mounts busy.
stop_processes_inside()
{
    local process
    for process in /proc/[0-9]*; do
        if [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ]; then
            kill -9 "${process#/proc/}" 2>/dev/null || true
        fi
    done
    return 0
}
