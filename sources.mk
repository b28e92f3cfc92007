# SPDX-License-Identifier: BSD-3-Clause
# The sources of the modules and the flags they are compiled with, for every
# build: CMake (cmake/sources.cmake), the Octave package's src/Makefile
# (which includes this file) and gateway/build_matlab.m read it. Keep each
# setting on one line, "NAME = value"; paths are from the project root (the
# package flattens them into src/).

# The engine's sources.
TESSMERE_ENGINE_SOURCES = engine/source_planes.cpp engine/filter.cpp engine/parallel.cpp engine/symmetric_weights.cpp engine/patch_block.cpp engine/patchwise.cpp engine/pixelwise.cpp

# Shared by the modules' gateways, and the one source that differs per module
# (compiled with TESSMERE_PER_PIXEL_DEFINES for tessmere1).
TESSMERE_GATEWAY_SOURCES = gateway/arguments.cpp gateway/host_array.cpp
TESSMERE_MODULE_SOURCES = gateway/mex_gateway.cpp
TESSMERE_PER_PIXEL_DEFINES = -DTESSMERE_PER_PIXEL_WIDTH

# Results are reproducible bit for bit: no contraction into fused
# multiply-add, no value-changing optimisation.
TESSMERE_FP_FLAGS = -ffp-contract=off -fno-fast-math
# Optimisation of a release build.
TESSMERE_RELEASE_FLAGS = -O3 -DNDEBUG
