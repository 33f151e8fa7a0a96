# Thin wrapper over CMake. `make` builds into build/, `make test` runs every test.
BUILD ?= build
CMAKE_FLAGS ?=
ifeq ($(SANITIZE),1)
  BUILD := build-sanitize
  CMAKE_FLAGS += -DVEXLOR_SANITIZE=ON
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PREFIX ?= /usr/local

.PHONY: all bootstrap configure build test demo install clean

all: build

bootstrap:
	@scripts/bootstrap

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: bootstrap
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# A sample board under $(BUILD)/demo, the builder's report and both menus.
demo: bootstrap
	$(MAKE) build
	tools/demo.sh $(BUILD)/demo $(BUILD)/src/builder/vexlor $(BUILD)/tools/mkbbs/mkbbs $(BUILD)/tools/vexview/vexview

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf build build-sanitize
