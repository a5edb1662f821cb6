# Thin front end over CMake. `make run` starts the demo, `make test` builds and runs every test;
# both install missing packages first.
#
# `make test` builds once, in $(SANITIZE_DIR), with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every suite, unit and end-to-end, from that one tree. `make test SANITIZE=OFF` runs them
# from the plain tree of `make run` instead.

BUILD_DIR     ?= build
SANITIZE_DIR  ?= build-sanitize
RELEASE_DIR   ?= build-release
JOBS          ?= $(shell nproc 2>/dev/null || echo 2)
# Unoptimised builds compile two to four times faster; benchmarks get their own optimised build.
BUILD_TYPE    ?= Debug
ARGS          ?=
# Warnings are errors in CI.
WERROR        ?= $(if $(CI),ON,OFF)
SANITIZE      ?= ON

CMAKE_FLAGS = -G Ninja -DVN_WERROR=$(WERROR)

.PHONY: all deps configure configure-sanitize build run test test-sanitize bench format clean \
	statwin-tour package

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The demo needs only the programs, not the test suites.
DEMO_TARGETS = vntoolbox vnprintersim vnprinterctl vnstatmon vnsrm vnstatwin vnreg vnspool

run: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target $(DEMO_TARGETS)
	@scripts/run-demo.sh $(BUILD_DIR) $(ARGS)

# Pictures of the status window on both tabs with the simulated printer ready, cover open,
# jammed, low on toner, offline, with gauges at several levels, side cover open, tray 2 jammed,
# toner empty, out of paper and a cartridge missing (its end-to-end test takes them), sheets of
# the status picture in every kind of state and of the gauges (the unit tests draw them), and
# every panel in German and Russian (statwin-<language>-<dialog>.png): $(STATWIN_TOUR_DIR)/*.png.
STATWIN_TOUR_DIR ?= $(BUILD_DIR)/statwin-tour
statwin-tour: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target vnstatwin_e2e_tests vnstatwin vnstatmon \
		vnprintersim vnsrm vnstatwin_tests vnstatwin_text_tests
	@VN_STATWIN_TOUR_DIR=$(abspath $(STATWIN_TOUR_DIR)) ctest --test-dir $(BUILD_DIR) \
		-R 'vnstatwin_(e2e_|text_)?tests' --output-on-failure
	@echo "Pictures of the status window in $(STATWIN_TOUR_DIR)"

configure-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DVN_SANITIZE=ON >/dev/null

SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan-suppressions.txt
TEST_DIR      = $(if $(filter ON,$(SANITIZE)),$(SANITIZE_DIR),$(BUILD_DIR))
# $(call ctest,<build folder>)
ctest         = ctest --test-dir $(1) --output-on-failure --parallel $(JOBS) --timeout 900

test: $(if $(filter ON,$(SANITIZE)),configure-sanitize,configure)
	@cmake --build $(TEST_DIR) --parallel $(JOBS)
	@$(SANITIZER_ENV) $(call ctest,$(TEST_DIR))

# The unit tests alone (no end-to-end suites, label e2e), under the sanitizers.
test-sanitize: configure-sanitize
	@cmake --build $(SANITIZE_DIR) --parallel $(JOBS)
	@$(SANITIZER_ENV) $(call ctest,$(SANITIZE_DIR)) --label-exclude e2e

bench: deps
	@cmake -S . -B $(RELEASE_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE_DIR) --parallel $(JOBS) --target benchmarks
	@scripts/run-benchmarks.sh $(RELEASE_DIR)

# The Debian package (docs/install.md), from an optimised build of the installed programs alone:
# $(PACKAGE_DIR)/package/varnel-printer-care_VERSION_ARCH.deb.
PACKAGE_DIR ?= build-package
package: deps
	@cmake -S . -B $(PACKAGE_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DVN_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
		>/dev/null
	@cmake --build $(PACKAGE_DIR) --parallel $(JOBS) --target $(DEMO_TARGETS) vnpackagefiles
	@cd $(PACKAGE_DIR) && cpack -G DEB -B package
	@ls -l $(PACKAGE_DIR)/package/*.deb

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(RELEASE_DIR)
