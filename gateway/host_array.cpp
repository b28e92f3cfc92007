// SPDX-License-Identifier: BSD-3-Clause
#include "host_array.hpp"

namespace gateway {

namespace {

bool fits_int32(mwSize extent) { return static_cast<uint64_t>(extent) <= INT32_MAX; }

template <class T>
double element(const mxArray* a, mwIndex index) {
    return static_cast<double>(static_cast<const T*>(mxGetData(a))[index]);
}

}  // namespace

const Message* read_shape(const mxArray* a, Shape& shape) {
    const mwSize count = mxGetNumberOfDimensions(a);
    mwSize rows = 0, cols = 0, planes = 1;
    if (count == 3) {
        const mwSize* dims = mxGetDimensions(a);
        rows = dims[0];
        cols = dims[1];
        planes = dims[2];
    } else if (count == 2) {
        rows = mxGetM(a);
        cols = mxGetN(a);
    } else {
        return &messages::dimensions;
    }
    if (!fits_int32(rows) || !fits_int32(cols) || !fits_int32(planes)) return &messages::extent;
    shape.rows = static_cast<int32_t>(rows);
    shape.cols = static_cast<int32_t>(cols);
    shape.planes = static_cast<int32_t>(planes);
    return nullptr;
}

bool is_real_full_double(const mxArray* a) {
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

bool is_mask_class(const mxArray* a) {
    return is_real_full_double(a) || (mxIsLogical(a) && !mxIsSparse(a));
}

bool is_option_class(const mxArray* a) {
    return (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a);
}

double first_element(const mxArray* a) {
    if (mxIsSparse(a)) {
        // Element (0, 0) is stored only when it is nonzero, and then first.
        const mwIndex* column_starts = mxGetJc(a);
        if (column_starts[1] == 0 || mxGetIr(a)[0] != 0) return 0.0;
    }
    switch (mxGetClassID(a)) {
        case mxDOUBLE_CLASS: return element<double>(a, 0);
        case mxSINGLE_CLASS: return element<float>(a, 0);
        case mxLOGICAL_CLASS: return element<mxLogical>(a, 0) ? 1.0 : 0.0;
        case mxINT8_CLASS: return element<int8_t>(a, 0);
        case mxUINT8_CLASS: return element<uint8_t>(a, 0);
        case mxINT16_CLASS: return element<int16_t>(a, 0);
        case mxUINT16_CLASS: return element<uint16_t>(a, 0);
        case mxINT32_CLASS: return element<int32_t>(a, 0);
        case mxUINT32_CLASS: return element<uint32_t>(a, 0);
        case mxINT64_CLASS: return element<int64_t>(a, 0);
        case mxUINT64_CLASS: return element<uint64_t>(a, 0);
        default: return mxGetScalar(a);
    }
}

}  // namespace gateway
