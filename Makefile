# Front end to the CMake builds:
#   make        the SDK in dist/ (kiv.dll, kiv.h, kiv.def, libkiv.dll.a)
#   make test   every test: native, native under ASan+UBSan, and Windows under Wine
#   make demo | bench | fuzz [FUZZ_SECONDS=60]
#   make clean
# Missing packages are installed first (tools/install-deps.sh).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
BUILD := build
CMAKE ?= cmake
CTEST ?= ctest

WIN_DIR := $(BUILD)/win
NATIVE_DIR := $(BUILD)/native
ASAN_DIR := $(BUILD)/asan

.PHONY: all deps win native asan test test-native test-asan test-win demo bench fuzz clean

all: win

deps:
	@tools/install-deps.sh

# Configuring every time picks up test directories that appeared since.
win: deps
	$(CMAKE) -S . -B $(WIN_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(WIN_DIR) -j $(JOBS)

native: deps
	$(CMAKE) -S . -B $(NATIVE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(NATIVE_DIR) -j $(JOBS)

asan: deps
	$(CMAKE) -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON
	$(CMAKE) --build $(ASAN_DIR) -j $(JOBS)

SAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest_in = $(CTEST) --test-dir $(1) --output-on-failure -j $(JOBS)

test-native: native
	$(call ctest_in,$(NATIVE_DIR))

test-asan: asan
	$(SAN_ENV) $(call ctest_in,$(ASAN_DIR))

test-win: win
	$(call ctest_in,$(WIN_DIR))

# Every suite runs even when an earlier one fails; any failure fails make test.
test: native asan win
	@failed=; \
	$(call ctest_in,$(NATIVE_DIR)) || failed="$$failed native"; \
	$(SAN_ENV) $(call ctest_in,$(ASAN_DIR)) || failed="$$failed asan"; \
	$(call ctest_in,$(WIN_DIR)) || failed="$$failed windows"; \
	if [ -n "$$failed" ]; then echo "make test: FAILED in:$$failed" >&2; exit 1; fi; \
	echo "make test: native, asan and windows tests passed"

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
	@if [ -f $(WIN_DIR)/wine-state.env ]; then tools/wine-env.sh cleanup $(WIN_DIR); fi
	rm -rf $(BUILD) dist
