# A thin layer over CMake's presets; every build lives under build/.
#   make          build the native tools and tests
#   make test     install what is missing, build everything, run every test
#   make bench    build and run the benchmarks (never part of the tests)
#   make format   apply the committed clang-format style

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# CI treats warnings as errors.
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps native asan test bench format clean

all: native

deps:
	@bash scripts/install-deps.sh

native asan:
	cmake --preset $@ -DVARNEL_WERROR=$(WERROR) >/dev/null
	cmake --build --preset $@ -j $(JOBS)

test: deps native asan
	ctest --preset native -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The best of five repetitions of each benchmark; the ratios come last.
bench: native
	cmake --build --preset native --target varnel_bench -j $(JOBS)
	build/native/bench/varnel_bench --benchmark_repetitions=5 --benchmark_color=false

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
