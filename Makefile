# Front door of the project: `make demo` runs the main job, `make test` runs
# every test, `make bench` times the engine. Each installs what a fresh
# Debian machine lacks first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build deps test demo package bench clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

OCTAVE_RUN = octave-cli --norc --no-history --quiet --no-window-system

# Denoises examples/data/camera.png three ways (mean, median, patch-wise)
# with the built modules; writes out/denoise_*.png, prints PSNR and time.
demo: build
	TESSMERE_MODULE_DIR=$(abspath $(BUILD))/mex $(OCTAVE_RUN) \
	  --eval "run('examples/demo_denoise.m')"

# The Octave package tarball, $(BUILD)/tessmere-<version>.tar.gz.
package: build
	cmake --build $(BUILD) --target octave_package
	@ls $(BUILD)/tessmere-*.tar.gz

# The benchmark also needs OpenCV's photo module, which only it installs.
BENCH_PACKAGES = libopencv-photo-dev libopencv-imgcodecs-dev

# Every mode against the serial reference, the denoising job against
# OpenCV, then the module against a vectorised Octave mean filter.
bench:
	@tools/install-deps.sh $(BENCH_PACKAGES)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/tessmere_bench
	TESSMERE_MODULE_DIR=$(abspath $(BUILD))/mex $(OCTAVE_RUN) bench/octave_mean_bench.m

clean:
	rm -rf $(BUILD) out
