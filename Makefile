# The two everyday commands: `make run` and `make test`. Both install what is missing first.
# They build against the Qt that the system's LayerShellQt is made for: Qt 5 on Debian 12, Qt 6
# on Debian 13. QT=5 or QT=6 chooses by hand. A Qt 6 build goes to build-qt6 unless BUILD says
# otherwise, a Qt 5 build to build.
ifeq ($(origin QT),undefined)
QT := $(shell tools/system-qt.sh)
endif
ifeq ($(QT),6)
BUILD ?= build-qt6
else
BUILD ?= build
endif
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# CI holds the build to no compiler warnings.
ifeq ($(CI),true)
CMAKE_FLAGS += -DORLUNE_WERROR=ON
endif
SOAK ?=
IDLE_MINUTES ?= 90
BENCH ?= all
BENCH_ARGS ?=

.PHONY: all deps configure build run test faces bench soak idle package clean

all: build

# `make run` installs what building and running need; `make test` and the rest install the
# tests' compositors and tools as well.
DEPS ?=
run: DEPS = --run
deps:
	@tools/install-deps.sh $(DEPS) $(QT)

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DORLUNE_QT_MAJOR=$(QT) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	tools/run-clock.sh $(BUILD)/bin/orlune

# TESTS="-L e2e" (or any ctest options) runs a part of the suite.
TESTS ?=
test: build
	xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
		ctest --test-dir $(BUILD) --output-on-failure -j1 $(TESTS)

# Redraws the nine face pictures in resources/.
faces: build
	$(BUILD)/bin/orlune-facegen resources

# Builds the Debian package with Debian's compiler and linker flags, in a folder of its own so
# that the everyday build keeps its flags: build-package/orlune_<version>_<arch>.deb (Qt 6:
# build-qt6-package). DEBFULLNAME and DEBEMAIL (or EMAIL) name its maintainer.
PACKAGE_BUILD ?= $(BUILD)-package
package: deps
	tools/package.sh $(QT) $(PACKAGE_BUILD) $(CMAKE_FLAGS)

# Measures the clock beside other desktop clocks in every setting this machine can run (BENCH=all),
# or in those named: BENCH="x11-qt5 x11-qt6 wayland-qt5 wayland-qt6". Each writes
# docs/bench-SETTING.json; docs/benchmarks.md and the charts are composed from all of them.
# SOAK=long drives 10,000 menu actions instead of 1,000 in x11-qt5 (SOAK=none: no soak);
# BENCH_ARGS="--runs 2 --tick-seconds 10" for a quick look.
bench:
	SOAK=$(or $(SOAK),short) BENCH_ARGS="$(BENCH_ARGS)" bench/run_settings.sh $(BENCH)

# The menu soak alone, in its own Xvfb: docs/soak-long.md and .png (SOAK=short: 1,000 actions).
soak: build
	/usr/bin/python3 bench/soak.py $(BUILD)/bin/orlune --length $(or $(SOAK),long)

# One clock left idle for IDLE_MINUTES, sampled once a minute: docs/idle.md and .png.
idle: build
	/usr/bin/python3 bench/soak.py $(BUILD)/bin/orlune --idle-minutes $(IDLE_MINUTES)

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
