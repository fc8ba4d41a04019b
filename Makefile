# Two commands for a fresh machine: `make run` and `make test`. Both install what is missing:
# `make run` what building and running the program need, `make test` also what the tests need.
BUILD ?= build
SANITIZED ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 5
CMAKE_FLAGS ?=
# Warnings are errors unless WERROR=OFF is given.
WERROR ?= ON

# ccache, when installed (`make test` installs it), keeps what was compiled between runs, so that
# a fresh clone compiles only what differs from a build before it. Paths are hashed relative to
# the clone, and no compile command or precompiled header names the clone's folder (see
# tests/test_paths.h).
# Depend mode reads the headers a compile used from the compiler's own dependency file rather
# than running the preprocessor once more; the precompiled headers are written during the build,
# hence the times of headers are not held against them.
CCACHE = $(shell command -v ccache 2>/dev/null)
export CCACHE_BASEDIR = $(CURDIR)
export CCACHE_NOHASHDIR = 1
export CCACHE_DEPEND = 1
export CCACHE_SLOPPINESS = pch_defines,time_macros,include_file_mtime,include_file_ctime
CONFIGURE = cmake -S . -G Ninja -DKESTRIN_WERROR=$(WERROR) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
            $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)) $(CMAKE_FLAGS)
# Any sanitizer report fails the run; the suppressions name leaks inside system libraries only.
SANITIZER_ENV = UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp
# Prints how long a step of `make test` took.
TIMED = @bash scripts/timed.sh
# Set by `make test` for the steps after a build it has already done: each lane is a make of its
# own, and two of them configuring or building one tree at once break each other's files.
BUILT ?=
SANITIZED_BUILT ?=
AFTER_BUILD = $(if $(BUILT),,build)
AFTER_SANITIZED_BUILD = $(if $(SANITIZED_BUILT),,sanitized-build)

.PHONY: all deps-run deps-test run configure build test waiting-suites checks unit-test \
        live-pass-test sanitized-build sanitized-test fuzz-smoke tidy format \
        format-check package package-test bench clean

all: build

deps-run:
	@bash scripts/install-deps.sh run

deps-test:
	@bash scripts/install-deps.sh test

# The program alone, without the tests, so nothing that only the tests need is installed.
run: deps-run
	@$(CONFIGURE) -B $(BUILD) -DKESTRIN_BUILD_TESTS=OFF -DKESTRIN_BUILD_BENCHMARKS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ./kestrin-decoder

configure: deps-test
	@$(CONFIGURE) -B $(BUILD) -DKESTRIN_BUILD_TESTS=ON -DKESTRIN_BUILD_BENCHMARKS=OFF >/dev/null

build: configure
	$(TIMED) build cmake --build $(BUILD) -j $(JOBS)

# Every test, in one command (CI runs it): formatting, the plain build and its suite, the live
# pass through a real fldigi, the Debian package, the suite again built with ASan and UBSan (by
# clang, which also builds the fuzz harnesses), a short run of each fuzz harness, and clang-tidy.
# After the build, two lanes run side by side. The plain suite and then the live pass mostly wait,
# for audio played in real time and for timers; the checks, which keep the processors busy, run
# at a lower priority, so that what fldigi and the sound card tests hear is never cut short.
test: deps-test
	$(TIMED) format-check $(MAKE) --no-print-directory format-check
	@$(MAKE) --no-print-directory build
	$(TIMED) "everything after the build" $(MAKE) --no-print-directory -j2 waiting-suites checks \
	    BUILT=1

waiting-suites:
	@$(MAKE) --no-print-directory -j1 unit-test live-pass-test

# The sanitized suite, too, waits at times, and the fuzz harnesses and clang-tidy fill them.
checks:
	@nice -n 10 $(MAKE) --no-print-directory -j1 package-test sanitized-build
	@nice -n 10 $(MAKE) --no-print-directory -j3 sanitized-test fuzz-smoke tidy SANITIZED_BUILT=1

# The plain suite, but the live pass, which has a step of its own; twice as many tests at a time
# as there are processors, as the longest mostly wait.
unit-test: $(AFTER_BUILD)
	$(TIMED) unit-test sh -c 'cd $(BUILD) && ctest --output-on-failure -j $$(($(JOBS) * 2)) -E "^fldigi_end_to_end$$"'

live-pass-test: $(AFTER_BUILD)
	$(TIMED) live-pass-test sh -c 'cd $(BUILD) && ctest --output-on-failure -R "^fldigi_end_to_end$$"'

# Clang is given its precompiled headers by options that ccache does not read as paths, so each
# clone's would miss the cache; with ccache there, this tree is built without them.
sanitized-build: deps-test
	@$(CONFIGURE) -B $(SANITIZED) -DCMAKE_CXX_COMPILER=clang++ -DKESTRIN_SANITIZE=ON \
	    -DKESTRIN_FUZZ=ON -DKESTRIN_BUILD_TESTS=ON \
	    $(if $(CCACHE),-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON) >/dev/null
	$(TIMED) sanitized-build cmake --build $(SANITIZED) -j $(JOBS)

sanitized-test: $(AFTER_SANITIZED_BUILD)
	$(TIMED) sanitized-test sh -c 'cd $(SANITIZED) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)'

fuzz-smoke: $(AFTER_SANITIZED_BUILD)
	$(TIMED) fuzz-smoke bash scripts/fuzz.sh all $(FUZZ_SECONDS) $(SANITIZED)

tidy: $(AFTER_SANITIZED_BUILD)
	$(TIMED) tidy bash scripts/tidy.sh $(SANITIZED)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	@clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

# A Debian package of the program, in build/.
package: $(AFTER_BUILD)
	cd $(BUILD) && cpack

# Lintian, and dpkg keeping an operator's calibration table, in a scratch root.
package-test: package
	$(TIMED) package-test bash tests/package_test.sh $(BUILD)

# The benchmarks, built beside the program and run (never part of `make test`).
bench: deps-test
	@$(CONFIGURE) -B $(BUILD) -DKESTRIN_BUILD_TESTS=ON -DKESTRIN_BUILD_BENCHMARKS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZED) build-fuzz fuzz-out
