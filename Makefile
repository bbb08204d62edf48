# Set-up and everyday commands. Every target installs missing packages first.
.PHONY: deps build run test test-asan bench fuzz examples soak install package clean

FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
FUZZERS := $(patsubst fuzz/%.cpp,%,$(wildcard fuzz/*_fuzzer.cpp))

deps:
	@scripts/install-deps.sh

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

run: build
	./build/dev/waygrid

test: build
	ctest --preset dev

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	ctest --preset asan

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target waygrid_bench
	./build/release/bench/waygrid_bench

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz --target $(FUZZERS)
	@scripts/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

# Runs every session script of examples/ in that folder; each saves the world it builds.
examples: build
	@cd examples && for script in *.wgs; do \
		echo "waygrid run $$script"; \
		../build/dev/waygrid run $$script --seed 1 >/dev/null || exit 1; \
	done

# The long reliability runs: 1,000,000 random editing actions (actions per second printed)
# and 100,000 frames of 10,000 units with checkWorld every 1,000 frames (heap printed).
# WAYGRID_SOAK_ACTIONS, WAYGRID_SOAK_FRAMES and WAYGRID_SOAK_UNITS shorten them.
soak: build
	./build/dev/tests/reliability_tests --gtest_also_run_disabled_tests --gtest_filter='RandomSession.DISABLED_*'

install: build
	cmake --install build/dev --prefix $(PREFIX)

package: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	cd build/release && cpack -G DEB

clean:
	rm -rf build
