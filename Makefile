# Set-up, build, test and run of the VESKAR-1 Telemetry Decoder on Debian 12.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Debian packages the build and the tests need.
PACKAGES := g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            qt6-base-dev libqt6svg6 libqcustomplot-dev libgl-dev xvfb xauth \
            clang libclang-rt-14-dev bc time dpkg-dev desktop-file-utils appstream \
            xdotool openbox x11-utils direwolf \
            libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsqlite3-dev sqlite3 openssl \
            ca-certificates python3-sgp4 python3-ephem python-cartopy-data \
            libcli11-dev groff-base lintian bash-completion influxdb
APT_GET := $(shell if [ "$$(id -u)" = 0 ]; then echo apt-get; elif command -v sudo >/dev/null; then echo sudo apt-get; fi)

FUZZ_SECONDS ?= 30

.PHONY: all deps build test unit-tests sanitize fuzz windows windows-check package package-check run bench clean

all: build

# Installs only the packages that are absent.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ -z "$(APT_GET)" ]; then echo "Missing packages: $$missing"; echo "Install them as root (apt-get install $$missing), or run make as root or with sudo."; exit 1; fi; \
	  echo "Installing: $$missing"; \
	  $(APT_GET) update -qq && DEBIAN_FRONTEND=noninteractive $(APT_GET) install -y -qq $$missing; \
	fi

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVESKAR1_WINDOW=ON -DVESKAR1_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	$(MAKE) unit-tests
	$(MAKE) sanitize
	$(MAKE) fuzz
	$(MAKE) package-check
	@if command -v x86_64-w64-mingw32-g++-posix >/dev/null && { command -v wine64 || [ -x /usr/lib/wine/wine64 ]; } >/dev/null; then \
	  $(MAKE) windows-check; \
	else echo "windows-check skipped: mingw-w64 (posix) or wine64 not installed"; fi

unit-tests: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The core and the batch tool with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DVESKAR1_WINDOW=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan_suppressions.txt ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS from its seed corpus; new inputs go to a scratch folder.
fuzz:
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVESKAR1_WINDOW=OFF -DVESKAR1_TESTS=OFF -DVESKAR1_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_reader fuzz_timestamp fuzz_settings fuzz_dump fuzz_limits \
	  fuzz_elements
	@for t in reader timestamp settings dump limits elements; do \
	  scratch=$$(mktemp -d); \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	  $(BUILD)-fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(BUILD)-fuzz/ $$scratch fuzz/corpus/$$t 2>&1 | grep -E '^(stat::number_of_executed_units|==|SUMMARY|.*ERROR)' ; \
	  status=$${PIPESTATUS[0]}; rm -rf $$scratch; [ $$status -eq 0 ] || exit $$status; \
	done

# The Debian package, with dependencies computed from the binaries.
package: build
	cd $(BUILD) && cpack -G DEB

# Installs the package with apt, runs what it installed, removes it again.
package-check: package
	tests/package/check_package.sh $$(ls $(BUILD)/veskar1-decoder_*.deb | head -n 1)

# The batch tool for 64-bit Windows, cross-compiled with mingw-w64.
windows:
	cmake -S . -B $(BUILD)-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DVESKAR1_WINDOW=OFF -DVESKAR1_TESTS=OFF
	cmake --build $(BUILD)-windows -j $(JOBS) --target veskar1-decoder-cli

# The Windows batch tool under wine writes the same bytes as the Linux one.
windows-check: windows build
	tests/windows/compare_with_wine.sh $(BUILD)-windows/veskar1-decoder-cli.exe \
	  $(BUILD)/veskar1-decoder-cli samples/*.kss

run: deps build
	./$(BUILD)/veskar1-decoder

bench: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVESKAR1_TESTS=OFF -DVESKAR1_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	cmake --build $(BUILD)-bench --target run-benchmarks

clean:
	rm -rf $(BUILD) $(BUILD)-*
