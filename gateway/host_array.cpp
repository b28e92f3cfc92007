// SPDX-License-Identifier: BSD-3-Clause
#include "host_array.hpp"

#include <cmath>

namespace gateway {

namespace {

// Compared as a 64-bit unsigned value, before any narrowing: 2147483647 passes and 2147483648
// fails instead of wrapping to a negative int32.
bool fits_int32(mwSize extent) { return static_cast<uint64_t>(extent) <= INT32_MAX; }

// Checks neither class nor bounds: T must match the array's class and the index must exist.
template <class T>
double element(const mxArray* a, mwIndex index) {
    return static_cast<double>(static_cast<const T*>(mxGetData(a))[index]);
}

}  // namespace

// The host drops trailing dimensions of 1, so an m x n x 1 array arrives as 2-D and keeps the
// default of one plane. Zero extents are accepted, and `shape` is left untouched on failure.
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
    // The sparse test is not redundant: mxIsDouble also holds for sparse doubles, whose data array
    // stores just the listed entries and cannot be indexed as a full grid.
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

bool is_mask_class(const mxArray* a) {
    return is_real_full_double(a) || (mxIsLogical(a) && !mxIsSparse(a));
}

bool is_option_class(const mxArray* a) {
    // mxIsNumeric is false for logical arrays, hence the separate test; character arrays satisfy
    // neither and are refused.
    return (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a);
}

double first_element(const mxArray* a) {
    if (mxIsSparse(a)) {
        // Element (0, 0) is stored only when it is nonzero, and then first.
        const mwIndex* column_starts = mxGetJc(a);
        // column_starts[1] is the number of entries stored in the first column, and row indices
        // ascend within it. If the first entry is in row 2, element (0, 0) is an unstored zero; if
        // it is in row 0, its value is at data index 0, where the switch reads it.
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
        // Doubles hold whole numbers exactly only up to 2^53, so larger 64-bit values are rounded
        // here.
        case mxINT64_CLASS: return element<int64_t>(a, 0);
        case mxUINT64_CLASS: return element<uint64_t>(a, 0);
        default: return mxGetScalar(a);
    }
}

bool sample_type_of(mxClassID id, tessmere::SampleType& type) {
    using tessmere::SampleType;
    switch (id) {
        case mxDOUBLE_CLASS: type = SampleType::float64; return true;
        case mxSINGLE_CLASS: type = SampleType::float32; return true;
        case mxINT8_CLASS: type = SampleType::int8; return true;
        case mxUINT8_CLASS: type = SampleType::uint8; return true;
        case mxINT16_CLASS: type = SampleType::int16; return true;
        case mxUINT16_CLASS: type = SampleType::uint16; return true;
        case mxINT32_CLASS: type = SampleType::int32; return true;
        case mxUINT32_CLASS: type = SampleType::uint32; return true;
        case mxINT64_CLASS: type = SampleType::int64; return true;
        case mxUINT64_CLASS: type = SampleType::uint64; return true;
        // Logical and character arrays end here too; `type` then keeps its old value, so the
        // caller must test the result first.
        default: return false;
    }
}

namespace {

template <class S>
bool all_of_finite(const void* data, int64_t count) {
    const S* v = static_cast<const S*>(data);
    // Stops at the first NaN or infinity; a count of 0 passes.
    for (int64_t t = 0; t < count; ++t)
        if (!std::isfinite(v[t])) return false;
    return true;
}

}  // namespace

bool samples_finite(const void* data, int64_t count, tessmere::SampleType type) {
    // Only the floating-point types are scanned, so integer data is never read. The type must
    // match the real storage, as it sets the element width.
    if (type == tessmere::SampleType::float64) return all_of_finite<double>(data, count);
    if (type == tessmere::SampleType::float32) return all_of_finite<float>(data, count);
    return true;
}

}  // namespace gateway
