# Front door of the project: `make demo` runs the main job, `make test` runs
# every test, `make bench` times the engine. Each installs what a fresh Debian machine lacks first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build deps test demo bench clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The benchmark also needs OpenCV's photo module and the test photograph,
# which only it installs.
BENCH_PACKAGES = libopencv-photo-dev libopencv-imgcodecs-dev python3-skimage

bench:
	@tools/install-deps.sh $(BENCH_PACKAGES)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target tessmere_bench
	$(BUILD)/bench/tessmere_bench

clean:
	rm -rf $(BUILD) out
