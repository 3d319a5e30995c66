# make run   builds TUNELOG and starts it in this terminal
# make test  builds everything and runs every test
BUILD ?= build
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DTUNELOG_WERROR=ON
endif
JOBS ?= $(shell nproc)

.PHONY: all run test deps-run deps-test configure build clean

all: build

deps-run:
	@scripts/deps.sh run

deps-test:
	@scripts/deps.sh test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run
	@$(MAKE) --no-print-directory build BUILD=$(BUILD)
	@$(BUILD)/tunelog || true

# Every test: the normal build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzzer for a
# bounded time (FUZZ_SECONDS each, 60 in CI).
ifdef CI
FUZZ_SECONDS ?= 60
else
FUZZ_SECONDS ?= 15
endif
test: deps-test
	@$(MAKE) --no-print-directory build BUILD=$(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory build BUILD=$(BUILD)-asan CMAKE_FLAGS="$(CMAKE_FLAGS) -DTUNELOG_SANITIZE=ON"
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	@if [ -x scripts/fuzz.sh ]; then FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh; fi

clean:
	rm -rf $(BUILD)
