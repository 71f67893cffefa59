# A thin layer over CMake's presets; every build lives under build/.
#   make          build the native tools and tests, and the Windows modules
#   make demo     build varnel and run it on a generated clip, into demo/
#   make test     install what is missing, build everything, run every check and
#                 suite even if one fails, then name those that failed
#   make native-tests, make asan-tests  run one suite on its build as it stands
#   make bench    build and run the benchmarks, native, the modules' under Wine, ffmpeg's and
#                 varnel's, on 1 to 8 threads and camera footage (never part of the tests)
#   make fuzz     fuzz varnel's Y4M reader, then the core against the literal reference,
#                 for a minute each (clang, libFuzzer)
#   make win32    cross-build the plug-in module build/win32/tarvix.auf
#   make win64    cross-build the successor's module build/win64/tarvix.auf2
#   make linux    build varnel and varnel.so alone, for make install and make deb
#   make dist     package the modules for users: dist/tarvix-VERSION.zip, the
#                 successor's dist/tarvix-VERSION.au2pkg.zip and draft catalog entries
#   make deb      package varnel and varnel.so for Debian: dist/varnel_VERSION_ARCH.deb
#   make release  install what is missing, and write into an emptied dist/ all
#                 that a release attaches: make dist's files, the .deb, SHA256SUMS
#   make format   apply the committed clang-format style (make test checks it)
#   make layering-check  each folder includes only what it may (make test checks it)
#   make install  install varnel and its manual page, the frei0r module varnel.so
#                 and its Kdenlive effect under PREFIX (default /usr/local), below
#                 DESTDIR if set, by the linux build's CMake install rules; make
#                 uninstall removes them and the folders make install made, as
#                 the list it wrote there says, and nothing else
# Only make deps, make test, make demo and make release install packages (as
# root); every other target that configures a build first checks that its
# packages are there, and fails naming the missing ones and the apt-get
# command otherwise.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# CI treats warnings as errors.
WERROR := $(if $(CI),ON,OFF)
# The builds' own makes print what they build, not the folders they enter.
MAKEFLAGS += --no-print-directory

.PHONY: all deps native asan win32 win64 linux demo test native-tests asan-tests bench fuzz \
        dist deb release format format-check layering-check clean install uninstall

all: native win32 win64

deps:
	@bash scripts/install-deps.sh

# scripts/configure.sh shows CMake's output only if the configure fails, and
# starts afresh after one that failed, whose cache would keep empty flags.
native asan win32 win64 linux:
	@bash scripts/install-deps.sh --check $@
	bash scripts/configure.sh build/$@ --preset $@ -DVARNEL_WERROR=$(WERROR)
	cmake --build --preset $@ -j $(JOBS)

# Like make test, make demo installs what it needs (as root), so that it runs
# on a fresh machine.
demo:
	@JOBS='$(JOBS)' bash scripts/demo.sh

# The checks, the builds and the suites in scripts/run_suites.sh's order, each
# run even if one before it failed; the last line names those that failed.
test: deps
	@bash scripts/run_suites.sh '$(MAKE)'

# The native tests load the win32 and win64 builds' modules under Wine.
native-tests:
	ctest --preset native -j $(JOBS)

asan-tests:
	ctest --preset asan -j $(JOBS)

# The camera footage is scaled once into build/bench/footage. Then the best
# of five repetitions of each benchmark, interleaved at random so that the
# machine's moods fall on all of them alike; the ratios come last. Then the
# shipped modules under Wine, 32-bit and 64-bit, as their hosts run them, on
# 1, 2, 4 and 8 threads; the RGBA hosts' calls in process once per
# VARNEL_THREADS; ffmpeg with the frei0r module and varnel by thread count;
# and fresh instances' first 3840x2160 frames against their steady ones, on 1
# and 8 threads.
FOOTAGE := build/bench/footage
bench: native win32 win64
	@bash scripts/install-deps.sh --check bench
	bash bench/footage.sh $(FOOTAGE)
	VARNEL_BENCH_FOOTAGE=$(FOOTAGE) build/native/bench/varnel_bench --benchmark_repetitions=5 \
	  --benchmark_min_time=0.1 --benchmark_enable_random_interleaving=true
	bash bench/run_module_bench.sh $(FOOTAGE)
	bash bench/rgba_calls_by_threads.sh $(FOOTAGE)
	bash bench/frei0r_threads.sh
	for threads in 1 8; do VARNEL_THREADS=$$threads build/native/bench/varnel_first_frame; done

# The fuzzers are a clang project of their own; their corpora grow in build/fuzz.
fuzz:
	@bash scripts/install-deps.sh --check fuzz
	bash scripts/configure.sh build/fuzz -S fuzz -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_WERROR=$(WERROR)
	cmake --build build/fuzz --target run_fuzz -j $(JOBS)

# DOWNLOAD_URL (the folder a release's files are had from) and REPOSITORY_URL
# go into the catalog entries and the manuals; without them the entries carry
# placeholders, the manuals blanks, and make dist lists each blank.
dist: win32 win64
	@bash scripts/install-deps.sh --check dist
	DOWNLOAD_URL='$(DOWNLOAD_URL)' REPOSITORY_URL='$(REPOSITORY_URL)' bash scripts/dist.sh

deb: linux
	@bash scripts/install-deps.sh --check deb
	bash scripts/deb.sh

# Like make test, make release installs what it needs (as root), so that one
# command makes a release on a fresh machine. Two clean clones of the same
# commit give the same bytes with the same toolchain (Debian 12's).
release:
	@bash scripts/install-deps.sh release
	@bash scripts/release.sh '$(MAKE)'

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# Each folder includes only the folders it may use (the table is in the script).
layering-check:
	@bash scripts/check_layering.sh

clean:
	rm -rf build

# Where ffmpeg and MLT look for frei0r modules, and Kdenlive for effects;
# ffmpeg looks in /usr/local/lib/frei0r-1 before /usr/lib/frei0r-1, so a
# varnel.so installed here shadows the .deb's.
PREFIX ?= /usr/local

install: linux
	bash scripts/install.sh install build/linux '$(DESTDIR)' '$(PREFIX)'

uninstall:
	bash scripts/install.sh uninstall build/linux '$(DESTDIR)' '$(PREFIX)'
