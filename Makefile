# Front door of the project: `make demo` runs the main job, `make test` runs
# every test. Each installs what a fresh Debian machine lacks first.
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

# Denoises examples/data/camera.png with the built module; writes out/.
demo: build
	octave-cli --norc --no-history --quiet --no-window-system \
	  --eval "addpath('$(abspath $(BUILD))/mex'); run('examples/denoise_photo.m')"

clean:
	rm -rf $(BUILD) out
