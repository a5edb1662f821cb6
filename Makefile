# Thin front end over CMake. `make run` starts the demo, `make test` builds and runs every test;
# both install missing packages first.

BUILD_DIR     ?= build
SANITIZE_DIR  ?= build-sanitize
RELEASE_DIR   ?= build-release
JOBS          ?= $(shell nproc 2>/dev/null || echo 2)
# Unoptimised builds compile two to four times faster; benchmarks get their own optimised build.
BUILD_TYPE    ?= Debug
ARGS          ?=
# Warnings are errors in CI.
WERROR        ?= $(if $(CI),ON,OFF)

CMAKE_FLAGS = -G Ninja -DVN_WERROR=$(WERROR)

.PHONY: all deps configure build run test test-sanitize bench format clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The demo needs only the programs, not the test suites.
DEMO_TARGETS = vntoolbox vnprintersim vnprinterctl vnstatmon vnsrm vnreg vnspool

run: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target $(DEMO_TARGETS)
	@scripts/run-demo.sh $(BUILD_DIR) $(ARGS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS) --timeout 600

# The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DVN_SANITIZE=ON -DVN_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_DIR) --parallel $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	 LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan-suppressions.txt \
	 ctest --test-dir $(SANITIZE_DIR) --output-on-failure --parallel $(JOBS) --label-exclude e2e --timeout 900

bench: deps
	@cmake -S . -B $(RELEASE_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE_DIR) --parallel $(JOBS)
	@scripts/run-benchmarks.sh $(RELEASE_DIR)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(RELEASE_DIR)
