# A thin layer over CMake's presets; every build lives under build/.
#   make          build the native tools and tests, and the Windows module
#   make demo     build varnel and run it on a generated clip, into demo/
#   make test     install what is missing, build everything, run every test
#   make bench    build and run the benchmarks (never part of the tests)
#   make fuzz     fuzz varnel's Y4M reader for a minute (clang, libFuzzer)
#   make win32    cross-build the plug-in module build/win32/tarvix.auf
#   make dist     package the module for users: dist/tarvix-0.05.zip
#   make format   apply the committed clang-format style (make test checks it)
#   make install  install varnel, the frei0r module varnel.so and its Kdenlive
#                 effect under PREFIX (default /usr/local), below DESTDIR if set;
#                 make uninstall removes exactly those

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# CI treats warnings as errors.
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps native asan win32 demo test bench fuzz dist format format-check clean \
        install uninstall

all: native win32

deps:
	@bash scripts/install-deps.sh

native asan win32:
	cmake --preset $@ -DVARNEL_WERROR=$(WERROR) >/dev/null
	cmake --build --preset $@ -j $(JOBS)

demo:
	@bash scripts/demo.sh

# The native tests load the win32 build's module under Wine.
test: deps format-check native asan win32
	ctest --preset native -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	$(MAKE) fuzz

# The best of ten repetitions of each benchmark, interleaved at random so that
# the machine's moods fall on all of them alike; the ratios come last.
bench: native
	cmake --build --preset native --target varnel_bench -j $(JOBS)
	build/native/bench/varnel_bench --benchmark_repetitions=10 --benchmark_min_time=0.1 \
	  --benchmark_enable_random_interleaving=true

# The fuzzer is a clang project of its own; its corpus grows in build/fuzz.
fuzz:
	cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVARNEL_WERROR=$(WERROR) >/dev/null
	cmake --build build/fuzz --target run_fuzz -j $(JOBS)

dist: win32
	bash scripts/dist.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build

# Where ffmpeg and MLT look for frei0r modules, and Kdenlive for effects.
PREFIX ?= /usr/local
INSTALLED := $(DESTDIR)$(PREFIX)/bin/varnel $(DESTDIR)$(PREFIX)/lib/frei0r-1/varnel.so \
             $(DESTDIR)$(PREFIX)/share/kdenlive/effects/frei0r_varnel.xml

install: native
	install -D -m 755 build/native/varnel $(DESTDIR)$(PREFIX)/bin/varnel
	install -D -m 644 build/native/frei0r/varnel.so $(DESTDIR)$(PREFIX)/lib/frei0r-1/varnel.so
	install -D -m 644 host/frei0r/frei0r_varnel.xml \
	  $(DESTDIR)$(PREFIX)/share/kdenlive/effects/frei0r_varnel.xml

uninstall:
	rm -f $(INSTALLED)
