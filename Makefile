# Rdesk3: `make run` builds and starts the program, `make test` builds and
# runs every test. Both install the Debian packages that are missing first.
# `make fuzz` builds the fuzz targets (clang, libFuzzer, sanitizers) in
# $(FUZZ_BUILD_DIR) and runs each for FUZZ_SECONDS; not part of `make test`.
# `make sanitize` builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) in $(SANITIZE_BUILD_DIR) and runs them;
# not part of `make test` (it takes long).

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# A third of the tests' time goes into waiting (for a second desk, a simulated
# station, the disk): twice as many tests as cores keep the cores busy.
CTEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))
SANITIZE_CTEST_JOBS ?= $(shell nproc)
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30
SANITIZE_BUILD_DIR ?= build-sanitize

.PHONY: all deps configure build run test bench fuzz sanitize clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/src/app/rdesk3

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(CTEST_JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

fuzz: deps
	@bash scripts/install-deps.sh --clang
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DRDESK_FUZZ=ON -DRDESK_BUILD_TESTS=OFF -DRDESK_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target rdesk_fuzzers
	@bash scripts/run-fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

sanitize: deps
	@bash scripts/install-deps.sh --clang
	@CXX=clang++ cmake -S . -B $(SANITIZE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DRDESK_SANITIZE=ON -DRDESK_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	@cd $(SANITIZE_BUILD_DIR) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:max_free_fill_size=4096 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(SANITIZE_CTEST_JOBS)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_BUILD_DIR) $(SANITIZE_BUILD_DIR)

# `make race` runs the whole relay race at full size (bench/race_bench: step
# wall times, peak memory, the comparison with the generated results), with
# the cards entered in batches and read at the finish desk processes
# (RDESK_RACE_SPEED times real time, default 30; RACE_ARGS e.g.
# --benchmark_filter=FinishDesks); not part of `make test`, which runs the
# same scenario at a small size.
RACE_ARGS ?=
.PHONY: race
race: build
	./$(BUILD_DIR)/bench/race_bench $(RACE_ARGS)
