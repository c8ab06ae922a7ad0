# Set-up, build, test and run of the VESKAR-1 Telemetry Decoder on Debian 12.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Debian packages the build and the tests need.
PACKAGES := g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            qt6-base-dev libqt6svg6 libqcustomplot-dev libgl-dev xvfb xauth \
            clang libclang-rt-14-dev bc time
APT_GET := $(shell if [ "$$(id -u)" = 0 ]; then echo apt-get; elif command -v sudo >/dev/null; then echo sudo apt-get; fi)

.PHONY: all deps build test run bench clean

all: build

# Installs only the packages that are absent.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ -z "$(APT_GET)" ]; then echo "Missing packages: $$missing"; echo "Install them as root (apt-get install $$missing), or run make as root or with sudo."; exit 1; fi; \
	  echo "Installing: $$missing"; \
	  $(APT_GET) update -qq && DEBIAN_FRONTEND=noninteractive $(APT_GET) install -y -qq --no-install-recommends $$missing; \
	fi

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: deps build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: deps build
	./$(BUILD)/veskar1-decoder

bench: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVESKAR1_TESTS=OFF -DVESKAR1_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	cmake --build $(BUILD)-bench --target run-benchmarks

clean:
	rm -rf $(BUILD) $(BUILD)-*
