# Front end to the CMake builds:
#   make        the SDK in dist/: include/kiv.h; x86/ and x64/ each with kiv.dll,
#               kiv.pdb, kiv.def, libkiv.dll.a, kiv.lib and lib/pkgconfig/kiv.pc;
#               lib/cmake/kiv/kivConfig.cmake and kivConfigVersion.cmake
#   make test   every test: native, native under ASan+UBSan, and Windows under Wine,
#               32-bit (build/win) and 64-bit (build/win64)
#   make demo | bench | fuzz [FUZZ_SECONDS=60]
#   make clean
# Missing packages are installed first (tools/install-deps.sh). Each build tree
# keeps its own output; only `make` (the sdk step) writes dist/. With CI=true
# every warning is an error.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
BUILD := build
CMAKE ?= cmake
CTEST ?= ctest

WIN_DIR := $(BUILD)/win
WIN64_DIR := $(BUILD)/win64
NATIVE_DIR := $(BUILD)/native
ASAN_DIR := $(BUILD)/asan

WERROR := $(if $(filter true,$(CI)),ON,OFF)
CONFIGURE = $(CMAKE) -DKIV_WERROR=$(WERROR)
DIST := dist

.PHONY: all sdk deps win win64 native asan test test-native test-asan test-win demo bench fuzz clean

all: sdk

# dist/ holds what the two Windows trees install, and nothing else.
sdk: win win64
	rm -rf $(DIST)
	$(CMAKE) --install $(WIN_DIR) --prefix $(DIST)
	$(CMAKE) --install $(WIN64_DIR) --prefix $(DIST)

deps:
	@tools/install-deps.sh

# Configuring every time picks up test directories that appeared since.
win: deps
	$(CONFIGURE) -S . -B $(WIN_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(WIN_DIR) -j $(JOBS)

win64: deps
	$(CONFIGURE) -S . -B $(WIN64_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(WIN64_DIR) -j $(JOBS)

native: deps
	$(CONFIGURE) -S . -B $(NATIVE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(NATIVE_DIR) -j $(JOBS)

asan: deps
	$(CONFIGURE) -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON
	$(CMAKE) --build $(ASAN_DIR) -j $(JOBS)

SAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest_in = $(CTEST) --test-dir $(1) --output-on-failure -j $(JOBS)
# Wine 8's 64-bit gdi32 now and then faults in a process's first GDI call
# (a null shared handle table) when many Wine processes start at once: a
# Windows test that fails is run once more, and fails the suite only when it
# fails again. Both runs' output stays in the log.
ctest_wine_in = $(call ctest_in,$(1)) --repeat until-pass:2

test-native: native
	$(call ctest_in,$(NATIVE_DIR))

test-asan: asan
	$(SAN_ENV) $(call ctest_in,$(ASAN_DIR))

# The find_package host of each Windows tree is built against dist/.
test-win: sdk
	$(call ctest_wine_in,$(WIN_DIR))
	$(call ctest_wine_in,$(WIN64_DIR))

# Every suite runs even when an earlier one fails; any failure fails make test.
test: native asan sdk
	@failed=; \
	$(call ctest_in,$(NATIVE_DIR)) || failed="$$failed native"; \
	$(SAN_ENV) $(call ctest_in,$(ASAN_DIR)) || failed="$$failed asan"; \
	$(call ctest_wine_in,$(WIN_DIR)) || failed="$$failed windows-x86"; \
	$(call ctest_wine_in,$(WIN64_DIR)) || failed="$$failed windows-x64"; \
	if [ -n "$$failed" ]; then echo "make test: FAILED in:$$failed" >&2; exit 1; fi; \
	echo "make test: native, asan, windows x86 and x64 tests passed"

define run_tool
	@if [ -x tools/$(1).sh ]; then tools/$(1).sh; \
	 else echo "make $(1): tools/$(1).sh does not exist yet" >&2; exit 1; fi
endef

demo: deps
	$(call run_tool,demo)

bench: deps
	$(call run_tool,bench)

fuzz: deps
	@if [ -x tools/fuzz.sh ]; then FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh; \
	 else echo "make fuzz: tools/fuzz.sh does not exist yet" >&2; exit 1; fi

clean:
	@for dir in $(WIN_DIR) $(WIN64_DIR); do \
	  if [ -f $$dir/wine-state.env ]; then tools/wine-env.sh cleanup $$dir; fi; \
	done
	rm -rf $(BUILD) $(DIST)
