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

test: deps-test
	@$(MAKE) --no-print-directory build BUILD=$(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
