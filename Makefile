# make run   builds TUNELOG and starts it in this terminal
# make test  builds everything and runs every test
BUILD ?= build
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DTUNELOG_WERROR=ON
endif
JOBS ?= $(shell nproc)

.PHONY: all run test bench deps-run deps-test configure build clean install uninstall package format

all: build

deps-run:
	@scripts/deps.sh run

deps-test:
	@scripts/deps.sh test

configure:
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# TUNELOG always ends with exit status 1; that is not a failure of make,
# but any other end (a signal, a crash) is, and so is starting it without
# a terminal, where it cannot run at all.
run: deps-run
	@$(MAKE) --no-print-directory configure BUILD=$(BUILD)
	@cmake --build $(BUILD) --target tunelog -j $(JOBS)
	@[ -t 0 ] && [ -t 1 ] || { echo "make run: TUNELOG needs a terminal on standard input and output" >&2; exit 1; }
	@$(BUILD)/tunelog; status=$$?; [ $$status -eq 1 ] || { echo "make run: TUNELOG ended with status $$status" >&2; exit 1; }

# Every test: the normal build (g++), the release build of both commands as
# make install makes it (in $(BUILD)-release, always with warnings as
# errors: the optimiser finds warnings the normal build does not), the same
# build and suite with clang++ (in $(BUILD)-clang; both with warnings as
# errors in CI), each fuzzer for a bounded time (FUZZ_SECONDS each, 60 in
# CI), the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the Debian package built in a temporary
# copy of the tree and checked.
ifdef CI
FUZZ_SECONDS ?= 60
else
FUZZ_SECONDS ?= 15
endif
# The tests in which the compiler plays no part run in the first suite
# alone: the real tmux and GNU screen typed at a person's pace, the real
# xterm and CubicSDR each under its own X server, and an lp that never
# finishes waited out for the printer's whole 30 s (the same wait with a
# short bound, HungPrinter, runs in every suite).
ONCE_TESTS = ^(multiplexer_peer|xterm_peer|cubicsdr_peer|ProcsE2E\.AnLpThatNeverFinishesIsEndedAfterTheBound)$$
test: deps-test
	@$(MAKE) --no-print-directory build BUILD=$(BUILD) CMAKE_FLAGS="$(CMAKE_FLAGS) -DTUNELOG_REQUIRE_TESTS=ON"
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@cmake -S . -B $(BUILD)-release -G Ninja $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DTUNELOG_WERROR=ON >/dev/null
	cmake --build $(BUILD)-release --target tunelog tunelog-convert -j $(JOBS)
	@$(MAKE) --no-print-directory build BUILD=$(BUILD)-clang CMAKE_FLAGS="$(CMAKE_FLAGS) -DTUNELOG_REQUIRE_TESTS=ON -DCMAKE_CXX_COMPILER=clang++"
	cd $(BUILD)-clang && ctest --output-on-failure --no-tests=error -j $(JOBS) -E '$(ONCE_TESTS)'
	JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh
	@$(MAKE) --no-print-directory build BUILD=$(BUILD)-asan CMAKE_FLAGS="$(CMAKE_FLAGS) -DTUNELOG_REQUIRE_TESTS=ON -DTUNELOG_SANITIZE=ON"
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --no-tests=error -j $(JOBS) -E '$(ONCE_TESTS)'
	JOBS=$(JOBS) scripts/check-package.sh

# The benchmarks: the whole program in a pseudo-terminal (latency, bytes,
# idle CPU, start-up, memory), then the terminal backend alone (under the
# console test program: the one-cell change) and under the editor's bank
# screen.
bench: deps-test
	@$(MAKE) --no-print-directory build BUILD=$(BUILD)
	$(BUILD)/tunelog_bench
	$(BUILD)/terminal_bench
	$(BUILD)/terminal_bench --binary $(BUILD)/tunelog

# make install [prefix=/usr/local] [DESTDIR=...] (PREFIX= as well): both
# commands, their man pages and the sample files, through CMake's install
# rules.  It builds them for release in $(BUILD)-release and installs the
# binaries stripped; the build of make run ($(BUILD), with debugging
# information) stays as it is.  It installs no packages (make run or
# scripts/deps.sh run does that); a missing one stops the configure step
# with its name.
PREFIX ?= /usr/local
prefix ?= $(PREFIX)
install:
	@cmake -S . -B $(BUILD)-release -G Ninja -DTUNELOG_WERROR=OFF $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_INSTALL_PREFIX=$(prefix) >/dev/null
	cmake --build $(BUILD)-release --target tunelog tunelog-convert -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)-release --strip

# make uninstall [INSTALLED=DIR]: removes what the last install from this
# tree put in place, and nothing else: the files CMake listed as it
# installed them (install_manifest.txt, with the prefix and DESTDIR that
# install had) and the folders that install made, those only once empty.
# Both lists are in the build folder that installed: $(BUILD)-release for
# make install, DIR for a cmake --install DIR.
INSTALLED ?= $(BUILD)-release
uninstall:
	@[ -f $(INSTALLED)/install_manifest.txt ] || \
	  { echo "make uninstall: no $(INSTALLED)/install_manifest.txt: nothing was installed from there" >&2; exit 1; }
	@xargs -r -d '\n' rm -fv -- <$(INSTALLED)/install_manifest.txt
	@[ ! -f $(INSTALLED)/install_dirs.txt ] || \
	  sort -r $(INSTALLED)/install_dirs.txt | xargs -r -d '\n' rmdir -v --ignore-fail-on-non-empty --
	@rm -f $(INSTALLED)/install_manifest.txt $(INSTALLED)/install_dirs.txt

# The Debian package, built and checked as in make test; KEEP=DIR keeps the
# .deb.
package: deps-test
	JOBS=$(JOBS) scripts/check-package.sh

# Every build folder that make and scripts/fuzz.sh make.
clean:
	rm -rf $(BUILD) $(BUILD)-clang $(BUILD)-asan $(BUILD)-release $${FUZZ_BUILD:-build-fuzz}

# Lays out the C++ lines changed since the last commit as .clang-format
# says (make format ALL=1: every line of every file, hand-aligned tables
# of cases included).
format:
	@scripts/deps.sh format
ifdef ALL
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
else
	git clang-format --force --extensions cpp,h HEAD
endif
