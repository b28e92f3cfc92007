# SPDX-License-Identifier: BSD-3-Clause
# The sources of the modules and the flags they are compiled with, for every
# build: CMake (cmake/sources.cmake), the Octave package's src/Makefile
# (which includes this file) and gateway/build_matlab.m read it. Keep each
# setting on one line, "NAME = value"; paths are from the project root (the
# package flattens them into src/).

# The compiled modules, each with its help text octave/<module>.m beside it.
# Every build (CMake, the Octave package's Makefile, build_matlab.m and the
# optional MATLAB CMake build) makes each module of this list from:
#   TESSMERE_SOURCES_<module>    its own sources;
#   TESSMERE_ENGINE_MODULES      those that also link the engine and the
#                                shared gateway sources (and see Ctrl-C
#                                through them);
#   TESSMERE_PER_PIXEL_MODULES   those compiled with TESSMERE_PER_PIXEL_DEFINES;
#   TESSMERE_LIBRARIES_<module>  libraries linked after its objects (Unix).
TESSMERE_MODULES = tessmere tessmere1 tessmere_features tessmere_denoise_core tessmere_denoise_wiener tessmere_blas_threads tessmere_interrupts tessmere_laplacian
TESSMERE_ENGINE_MODULES = tessmere tessmere1 tessmere_features tessmere_denoise_core tessmere_denoise_wiener
TESSMERE_PER_PIXEL_MODULES = tessmere1

# The engine: its kernels, compiled once per instruction set (engine/isa.hpp),
# and the rest, compiled once.
TESSMERE_KERNEL_SOURCES = engine/batched_exp.cpp engine/source_planes.cpp engine/filter.cpp engine/symmetric_weights.cpp engine/patch_block.cpp engine/patchwise.cpp engine/pixelwise.cpp engine/patch_features_kernels.cpp engine/offset_major_kernel.cpp engine/wiener_stage_kernel.cpp engine/noise_products_kernel.cpp
TESSMERE_ENGINE_SOURCES = engine/dispatch.cpp engine/exp_check.cpp engine/parallel.cpp engine/patch_features.cpp engine/offset_major.cpp engine/denoise_pipeline.cpp engine/wiener_stage.cpp engine/noise_image.cpp engine/noise_eigen.cpp engine/noise_white.cpp engine/noise_blocks.cpp engine/noise_fit.cpp engine/noise_model.cpp

# Shared by the gateways of the engine's modules.
TESSMERE_GATEWAY_SOURCES = gateway/arguments.cpp gateway/host_array.cpp gateway/interrupt_poll.cpp
# The modules' own sources. tessmere1 is tessmere's gateway with per-pixel
# kernel widths.
TESSMERE_SOURCES_tessmere = gateway/mex_gateway.cpp
TESSMERE_SOURCES_tessmere1 = gateway/mex_gateway.cpp
TESSMERE_PER_PIXEL_DEFINES = -DTESSMERE_PER_PIXEL_WIDTH
# Patch features and their projection, for the feature maps H and Ha.
TESSMERE_SOURCES_tessmere_features = gateway/features_gateway.cpp gateway/feature_arguments.cpp
# The denoising job's filter and, in its other forms, its whole first stage
# and its noise estimate.
TESSMERE_SOURCES_tessmere_denoise_core = gateway/denoise_core_gateway.cpp gateway/denoise_core_arguments.cpp gateway/denoise_pipeline_arguments.cpp gateway/denoise_noise_form.cpp
# The denoising job's collaborative second stage.
TESSMERE_SOURCES_tessmere_denoise_wiener = gateway/denoise_wiener_gateway.cpp gateway/denoise_wiener_arguments.cpp
# The BLAS's thread count: it finds the BLAS's thread calls by name in the
# running process (dlsym, hence the library).
TESSMERE_SOURCES_tessmere_blas_threads = gateway/blas_threads_gateway.cpp
TESSMERE_LIBRARIES_tessmere_blas_threads = -ldl
# Ctrl-C during a job's m-code as the error tessmere:interrupted (Octave's
# signal hook; under MATLAB it holds nothing).
TESSMERE_SOURCES_tessmere_interrupts = gateway/interrupts_gateway.cpp
# The fill's iterative solves apply the 5-point Laplacian (or its square) in
# one pass.
TESSMERE_SOURCES_tessmere_laplacian = gateway/laplacian_gateway.cpp
# Where the gateway sees Ctrl-C (gateway/interrupt_poll.cpp): Octave's
# interrupt state, or MATLAB's libut, linked with TESSMERE_MATLAB_LIBRARIES.
# A build with neither runs every call to its end.
TESSMERE_OCTAVE_DEFINES = -DTESSMERE_INTERRUPT_OCTAVE
TESSMERE_MATLAB_DEFINES = -DTESSMERE_INTERRUPT_MATLAB
TESSMERE_MATLAB_LIBRARIES = -lut

# Results are reproducible bit for bit: no contraction into fused
# multiply-add, no value-changing optimisation.
TESSMERE_FP_FLAGS = -ffp-contract=off -fno-fast-math
# Optimisation of a release build.
TESSMERE_RELEASE_FLAGS = -O3 -DNDEBUG
# On x86, the kernels' second variant: AVX2, with fused multiply-add
# instructions available to code that asks for them by name (contraction
# stays off), in its own namespace. The engine's other sources then get
# TESSMERE_DISPATCH_DEFINES. When linking, the baseline objects come before
# the AVX2 ones, so that an inline function both variants share, such as a
# standard container's, is the baseline's.
TESSMERE_AVX2_FLAGS = -mavx2 -mfma -DTESSMERE_ISA=avx2
TESSMERE_DISPATCH_DEFINES = -DTESSMERE_DISPATCH_AVX2
