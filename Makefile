# SPDX-License-Identifier: BSD-3-Clause
# Front door of the project: `make demo` runs the main job, `make test` runs
# every test, `make bench` times the engine. Each installs what a fresh
# Debian machine lacks first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build deps test demo package install bench clean fuzz fuzz-deps sanitize quality quality-denoise

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The tests run under the system BLAS (OpenBLAS once install-deps has run);
# those that must also pass under another BLAS select it themselves
# (cmake/blas_variants.cmake). The first line names the BLAS in use.
test: build
	@$(OCTAVE_RUN) --eval "printf ('make test: system BLAS %s\n', version ('-blas'))"
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Memory-safety checks. `make sanitize` runs the tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer; `make fuzz` builds the
# libFuzzer targets with clang and runs each for FUZZ_TIME seconds.
SANITIZE_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
SANITIZE_FLAGS ?= -DTESSMERE_BUILD_BENCH=OFF
# Under AddressSanitizer a failed allocation ends the process by design, so
# the tests that make allocations fail run in the plain build only. The
# package test installs the package and runs every function file's tests
# again: under the sanitizers each of those files already runs as its own
# octave_kit test, so the package test runs in the plain build only. The
# batch tests check how Octave code reads, writes and names files and
# answers signals; the compiled code they reach is what the job tests
# already run under the sanitizers, so they too run in the plain build.
# So does the fill's own test file (nearly 5 minutes on 2 cores under the
# sanitizers, in m-code): the modules it calls, masks included, run there
# in the module tests, and its ledger (octave.test_fill_ledger) stays.
SANITIZE_EXCLUDE ?= octave\.test_memory|allocation|octave_package\.|batch\.|octave_kit\.tessmere_fill$$

fuzz-deps:
	@tools/install-deps.sh clang libclang-rt-14-dev

sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSMERE_SANITIZE=ON $(SANITIZE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -E '$(SANITIZE_EXCLUDE)'

fuzz: deps fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSMERE_BUILD_FUZZ=ON \
	  -DTESSMERE_BUILD_TESTS=OFF -DTESSMERE_BUILD_OCTAVE=OFF -DTESSMERE_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_TIME)

# Octave as the build runs it, written by cmake/octave.cmake.
OCTAVE_RUN = $(BUILD)/tessmere-octave

# Denoises camera.png and a colour photograph with one call of
# tessmere_denoise each; writes out/denoise_*.png, prints PSNR and time.
demo: build
	TESSMERE_MODULE_DIR=$(abspath $(BUILD))/mex $(OCTAVE_RUN) \
	  --eval "run('examples/demo_denoise.m')"

# The Octave package tarball, $(BUILD)/tessmere-<version>.tar.gz.
package: build
	cmake --build $(BUILD) --target octave_package
	@ls $(BUILD)/tessmere-*.tar.gz

# Installs the Octave package (pkg install compiles it) under
# PREFIX/share/tessmere and the commands tessmere-denoise, tessmere-fill and
# tessmere-upsample into PREFIX/bin, so they run from any folder.
PREFIX ?= /usr/local
install: package
	bin/install.sh "$(PREFIX)" "$$(ls $(abspath $(BUILD))/tessmere-*.tar.gz | tail -n 1)"

# The benchmark also needs OpenCV's photo module, which only it installs,
# and Python's OpenCV, scikit-image and SciPy for the whole-call timing.
BENCH_PACKAGES = libopencv-photo-dev libopencv-imgcodecs-dev liblapack-dev python3-opencv python3-skimage python3-scipy

# Every mode against the serial reference, the denoising job's filter
# step and the whole tessmere_denoise call against OpenCV, the modules `pkg install` builds against the build tree's (the
# package installed into a scratch prefix, with a scratch HOME), then the
# module against a vectorised Octave mean filter.
bench:
	@tools/install-deps.sh $(BENCH_PACKAGES)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/tessmere_bench
	/usr/bin/python3 bench/denoise_speed.py $(abspath $(BUILD))/mex
	scratch=$$(mktemp -d) && \
	  HOME=$$scratch TESSMERE_PACKAGE=$$(ls $(abspath $(BUILD))/tessmere-*.tar.gz) \
	  TESSMERE_MODULE_DIR=$(abspath $(BUILD))/mex $(OCTAVE_RUN) bench/package_vs_tree.m; \
	  status=$$?; rm -rf $$scratch; exit $$status
	TESSMERE_MODULE_DIR=$(abspath $(BUILD))/mex $(OCTAVE_RUN) bench/octave_mean_bench.m

quality-denoise: build quality-deps
	/usr/bin/python3 bench/quality/denoise.py $(abspath $(BUILD))/mex out/quality

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) out

# Quality benches against the peers people use for the same jobs; tables
# and side-by-side pictures go to out/quality/. Each needs the Debian
# python3-opencv (with contrib) and python3-skimage.
QUALITY_PACKAGES = python3-opencv python3-skimage python3-scipy ffmpeg
PYTHON ?= /usr/bin/python3

.PHONY: quality quality-denoise quality-bm3d quality-fill quality-upsample quality-stack quality-deps
quality: quality-denoise quality-fill quality-upsample quality-stack

quality-deps:
	@tools/install-deps.sh $(QUALITY_PACKAGES)

# The BM3D peer of quality-denoise alone (white Gaussian noise, sigma 10,
# 25, 50, true sigma) beside tessmere_denoise, and the time of each;
# writes out/quality/bm3d.md. QUALITY_QUICK=1: two grey, two colour.
quality-bm3d: build quality-deps
	$(PYTHON) bench/quality/bm3d_peer.py $(abspath $(BUILD)) out/quality

# Hole filling: discs of 1/5/10 % of the image, scratches and text on
# held-out photographs, against cv2.inpaint, cv2.xphoto.inpaint and
# skimage's biharmonic fill; PSNR/SSIM inside the hole.
quality-fill: build quality-deps
	$(PYTHON) bench/quality/fill_bench.py --module-dir $(abspath $(BUILD))/mex

# Guided upsampling of a real disparity map (with and without 10 % of its
# coarse pixels invalid), chroma and a scalar map at 4x and 8x against
# bicubic, joint bilateral, guided filter and the fast bilateral solver.
quality-upsample: build quality-deps
	$(PYTHON) bench/quality/upsample_bench.py --module-dir $(abspath $(BUILD))/mex

# Stacks: bursts (sub-pixel shifts, a pan, a static burst; 5 and 9 frames)
# cut from held-out photographs, the whole burst in one call against
# OpenCV's multi-frame filters and the middle frame alone; writes
# out/quality/stack.md. QUALITY_QUICK=1: two photographs, 5 frames.
quality-stack: build quality-deps
	$(PYTHON) bench/quality/stack_bench.py $(abspath $(BUILD))/mex out/quality
