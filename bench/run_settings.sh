#!/usr/bin/env bash
# Runs the bench in the settings named, each a run of its own that writes docs/bench-SETTING.json
# and composes docs/benchmarks.md again from every result file there (bench/compose_report.py).
#
#   bench/run_settings.sh [all | x11-qt5 | x11-qt6 | wayland-qt5 | wayland-qt6 ...]
#
# all is every setting this machine can run: on Debian 12 the two X11 ones and Wayland with
# Qt 5 here, and Wayland with Qt 6 in the Debian 13 system of tools/debian13.sh when run as
# root; on Debian 13, Qt 6 on X11 and on Wayland. BENCH_ARGS go to every run (--runs N,
# --tick-seconds S); SOAK to the X11 Qt 5 run, as before. Builds what each setting needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

system_qt=$(tools/system-qt.sh)
read -r -a extra <<<"${BENCH_ARGS:-}"
settings=("$@")
if [ ${#settings[@]} -eq 0 ] || [ "${settings[0]}" = all ]; then
    if [ "$system_qt" = 5 ]; then
        settings=(x11-qt5 x11-qt6 wayland-qt5)
        [ "$(id -u)" -ne 0 ] || settings+=(wayland-qt6)
    else
        settings=(x11-qt6 wayland-qt6)
    fi
fi

for setting in "${settings[@]}"; do
    echo "== bench: $setting"
    case $setting in
        x11-qt5)
            make build QT=5
            SOAK=${SOAK:-short} /usr/bin/python3 bench/run_bench.py build/bin/orlune "${extra[@]}"
            ;;
        x11-qt6)
            make build QT=6
            /usr/bin/python3 bench/run_bench.py build-qt6/bin/orlune --setting x11-qt6 \
                "${extra[@]}"
            ;;
        wayland-qt5)
            # The clock is a layer surface only where LayerShellQt is made for its Qt.
            if [ "$system_qt" != 5 ]; then
                echo "bench: wayland-qt5 needs Debian 12's LayerShellQt for Qt 5" >&2
                exit 2
            fi
            make build QT=5
            /usr/bin/python3 bench/wayland_bench.py build/bin/orlune --setting wayland-qt5 \
                "${extra[@]}"
            ;;
        wayland-qt6)
            if [ "$system_qt" = 6 ]; then
                make build QT=6
                /usr/bin/python3 bench/wayland_bench.py build-qt6/bin/orlune \
                    --setting wayland-qt6 "${extra[@]}"
            else
                # In the Debian 13 system, whose result file comes back here.
                root=$(realpath -m "${DEBIAN13_ROOT:-build-debian13/root}")
                tools/debian13.sh make bench BENCH=wayland-qt6 BENCH_ARGS="${BENCH_ARGS:-}"
                cp "$root/src/docs/bench-wayland-qt6.json" docs/
                /usr/bin/python3 bench/compose_report.py
            fi
            ;;
        *)
            echo "bench: no setting $setting (x11-qt5, x11-qt6, wayland-qt5, wayland-qt6)" >&2
            exit 2
            ;;
    esac
done
