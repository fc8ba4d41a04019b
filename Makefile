# Two commands for a fresh machine: `make run` and `make test`. Both install what is missing.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 5
CMAKE_FLAGS ?=
# Warnings are errors unless WERROR=OFF is given.
WERROR ?= ON

# Any sanitizer report fails the run; the suppressions name leaks inside system libraries only.
SANITIZER_ENV = UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp

.PHONY: all deps configure build run test unit-test sanitized-test fuzz-smoke package package-test \
        clean format

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DKESTRIN_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./kestrin-decoder

# Every test: the plain build, its Debian package, the same suite built with ASan and UBSan, and
# a short run of each fuzz harness so that they keep building and their seeds keep passing.
test: unit-test package-test sanitized-test fuzz-smoke

unit-test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitized-test: deps
	@cmake -S . -B build-asan -G Ninja -DKESTRIN_WERROR=$(WERROR) -DKESTRIN_SANITIZE=ON -DKESTRIN_BUILD_BENCHMARKS=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

fuzz-smoke: deps
	bash scripts/fuzz.sh all $(FUZZ_SECONDS) build-fuzz

# A Debian package of the program, in build/.
package: build
	cd $(BUILD) && cpack

# Lintian, and dpkg keeping an operator's calibration table, in a scratch root.
package-test: package
	bash tests/package_test.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan build-fuzz fuzz-out
