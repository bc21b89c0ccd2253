# Two commands: `make run` shows the showcase, `make test` runs the whole suite.
# Both install what is missing (Debian packages, when run as root), configure and build.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := formfile formparse picture value hyperlink
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=
WERROR     := $(if $(CI),ON,OFF)

PACKAGES := cmake ninja-build g++ qt6-base-dev libgl-dev fonts-liberation2 fonts-dejavu-core \
            xvfb xdotool x11-utils imagemagick libgtest-dev libgmock-dev libbenchmark-dev clang \
            libclang-rt-dev

.PHONY: all deps build run test test-unit test-asan bench clean fuzz fuzz-build fuzz-seeds

all: build

# Installs only what is missing; without root it says what to install and goes on.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:" $$missing; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages (install them as root):" $$missing; \
	  fi; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVM_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-showcase $(BUILD)/vellumark

test: build fuzz-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan

# The same suite with AddressSanitizer and UndefinedBehaviorSanitizer, in its own folder.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVM_SANITIZE=ON -DVM_BENCH=OFF -DVM_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -LE e2e

# The fuzz targets (clang's libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer, see
# fuzz/CMakeLists.txt) in their own folder; the test run fuzzes with each briefly and replays the
# saved regression inputs. Without clang they are left out.
fuzz-build: deps
	@if command -v clang++ >/dev/null; then \
	  cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && \
	  cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS)) make_fuzz_seeds; \
	else \
	  echo "clang++ is missing: the fuzz targets are not built"; \
	fi

# Fuzzes with each target in turn for FUZZ_SECONDS (default 60); the corpus of a target grows in
# $(FUZZ_BUILD)/corpus/<target>, its findings land in $(FUZZ_BUILD)/findings/<target>.
fuzz: fuzz-build
	@status=0; for t in $(FUZZ_TARGETS); do \
	  FUZZ_ARTIFACTS=$(FUZZ_BUILD)/findings/$$t fuzz/run-fuzz.sh $(FUZZ_BUILD)/$${t}_fuzz $(FUZZ_SECONDS) \
	    $(FUZZ_BUILD)/corpus/$$t || { rc=$$?; [ $$rc = 77 ] || status=$$rc; }; \
	done; exit $$status

# Writes the seed inputs again (pictures, forms, texts made by our own code) into fuzz/seeds.
fuzz-seeds: fuzz-build
	ASAN_OPTIONS=detect_leaks=0 $(FUZZ_BUILD)/make_fuzz_seeds fuzz/seeds

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
