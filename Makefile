# Thin wrapper over CMake. `make` builds into build/, `make test` runs every test.
BUILD ?= build
CMAKE_FLAGS ?=
# The builder is optimised with counts from sample runs of a counting build
# (GCC only; PGO=0 builds without).
PROFILE_BUILD ?= build-profile
PGO ?= 1
ifeq ($(SANITIZE),1)
  BUILD := build-sanitize
  CMAKE_FLAGS += -DVEXLOR_SANITIZE=ON
  PGO := 0
endif
ifeq ($(PGO),1)
  CMAKE_FLAGS += -DVEXLOR_PROFILE=$(abspath $(PROFILE_BUILD))/profile
else
  CMAKE_FLAGS += -DVEXLOR_PROFILE=
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# WERROR=1 (CI) makes every compiler warning an error, in each build folder.
WERROR ?= 0
WERROR_FLAG := -DVEXLOR_WERROR=$(if $(filter 1,$(WERROR)),ON,OFF)
CMAKE_FLAGS += $(WERROR_FLAG)

PREFIX ?= /usr/local

.PHONY: all bootstrap configure profile build test demo install clean windows test-windows compare-windows \
        arm64 test-arm64 compare-arm64 deb

all: build

bootstrap:
	@scripts/bootstrap

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: $(BUILD)/CMakeCache.txt

# The counts for the optimised build: a counting builder run on sample
# boards. Sources changed since the last counts are counted again, and then
# compiled with their new counts.
profile:
ifeq ($(PGO),1)
	@[ -f $(PROFILE_BUILD)/CMakeCache.txt ] || cmake -S . -B $(PROFILE_BUILD) -DVEXLOR_PROFILE=generate
	@cmake -S . -B $(PROFILE_BUILD) $(WERROR_FLAG) >/dev/null
	cmake --build $(PROFILE_BUILD) -j $(JOBS) --target vexlor mkbbs
	scripts/train-profile $(PROFILE_BUILD)
endif

build: configure profile
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: bootstrap
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# A sample board under $(BUILD)/demo, the builder's report and both menus.
demo: bootstrap
	$(MAKE) build
	tools/demo.sh $(BUILD)/demo $(BUILD)/src/builder/vexlor $(BUILD)/tools/mkbbs/mkbbs $(BUILD)/tools/vexview/vexview

# Windows: cross-built with mingw-w64 into build-windows/, tested under wine.
WINDOWS_BUILD ?= build-windows
WINE_LIB ?= /usr/lib/wine

windows:
	@scripts/bootstrap windows
	@[ -f $(WINDOWS_BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	@cmake -S . -B $(WINDOWS_BUILD) $(WERROR_FLAG) >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# ctest runs with the build's wine prefix ready (scripts/with-wine: its
# server started and the prefix booted once before, the server stopped
# after). On a loaded machine a test's process now and then fails to start
# under a new prefix, printing nothing: the tests that failed run once more,
# and the log keeps both runs.
test-windows: windows
	cd $(WINDOWS_BUILD) && WINE_LIB=$(WINE_LIB) $(CURDIR)/scripts/with-wine wine sh -c \
	  'ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS) || \
	   { echo "test-windows: running the failed tests once more"; ctest --rerun-failed --output-on-failure; }'

# vexlor.exe under wine writes the menus and console bytes the Linux build
# writes, on the demo tree and the benchmark trees.
compare-windows: windows
	$(MAKE) build
	WINE_LIB=$(WINE_LIB) scripts/compare-builds windows $(BUILD) $(WINDOWS_BUILD)

# arm64: cross-built with Debian's aarch64 compiler into build-arm64/ (no
# profile-guided optimisation: its counts come from amd64 runs), tested and
# compared under qemu-user.
ARM64_BUILD ?= build-arm64

arm64:
	@scripts/bootstrap arm64
	@[ -f $(ARM64_BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(ARM64_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVEXLOR_PROFILE=
	@cmake -S . -B $(ARM64_BUILD) $(WERROR_FLAG) >/dev/null
	cmake --build $(ARM64_BUILD) -j $(JOBS)

test-arm64: arm64
	cd $(ARM64_BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

compare-arm64: arm64
	$(MAKE) build
	scripts/compare-builds arm64 $(BUILD) $(ARM64_BUILD)

# The Debian package of this machine's architecture, or ARCH=arm64's.
ARCH ?= $(shell dpkg --print-architecture 2>/dev/null || echo amd64)
DEB_DIR ?= .

deb:
	@scripts/bootstrap deb
ifeq ($(ARCH),arm64)
	$(MAKE) arm64
	scripts/make-deb $(ARM64_BUILD) arm64 $(DEB_DIR)
else
	$(MAKE) build
	scripts/make-deb $(BUILD) $(ARCH) $(DEB_DIR)
endif

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf build build-sanitize $(PROFILE_BUILD) $(WINDOWS_BUILD) $(ARM64_BUILD)
