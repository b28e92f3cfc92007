// SPDX-License-Identifier: BSD-3-Clause
// Reading the host's arrays: the shape rule, class tests and the first
// element of a scalar option. Only the standard MEX matrix interface is used,
// so the same code builds for Octave and MATLAB.
#pragma once

#include <cstdint>

#include "mex.h"
#include "messages.hpp"
#include "sample_type.hpp"

namespace gateway {

struct Shape {
    int32_t rows = 0, cols = 0, planes = 1;
};

// A 2-D array is rows x cols x 1, a 3-D one rows x cols x planes; any other
// dimension count, or an extent that does not fit int32, is refused. Returns
// the failure, or nullptr with `shape` filled.
const Message* read_shape(const mxArray* a, Shape& shape);

// Data the engine can read in place through mxGetPr.
bool is_real_full_double(const mxArray* a);

// A mask: real full double, or logical (widened to double before the run).
bool is_mask_class(const mxArray* a);

// A scalar option: any real numeric or logical array, full or sparse.
bool is_option_class(const mxArray* a);

// The first element of a non-empty option, converted to double.
double first_element(const mxArray* a);

// The engine's sample type of a real numeric host class (an image a job
// reads in its own class), or false for any other class.
bool sample_type_of(mxClassID id, tessmere::SampleType& type);

// Whether all COUNT samples at DATA, read as TYPE, are finite (integer
// classes always are).
bool samples_finite(const void* data, int64_t count, tessmere::SampleType type);

}  // namespace gateway
