// SPDX-License-Identifier: BSD-3-Clause
// The host side of the stand-in MEX interface: what a test driver uses to
// make argument arrays, call a module's entry point the way a host does and
// see how the call ended.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mex.h"

namespace standin {

using Entry = void (*)(int, mxArray*[], int, const mxArray*[]);

// Largest data block the stand-in host hands out; a larger request ends the
// call with the host's own out-of-memory error, as a real host would.
inline constexpr size_t max_block_bytes = size_t{32} << 20;

struct ArrayDesc {
    mxClassID class_id = mxDOUBLE_CLASS;
    bool complex = false;
    bool sparse = false;          // 2-D double or logical only
    std::vector<mwSize> dims{0, 0};
};

// A zero-filled array owned by the caller (free it with mxDestroyArray), or
// nullptr when its data would exceed max_block_bytes. Trailing singleton
// extents beyond the second are dropped, as hosts do. A sparse array gets
// room for `nonzeros` entries, placed in column-major order from (0, 0).
mxArray* make_array(const ArrayDesc& desc, size_t nonzeros = 0);

// Element count of an array (product of its extents).
size_t element_count(const mxArray* a);
double* imaginary_part(mxArray* a);  // complex arrays only

struct Outcome {
    bool failed = false;  // the call ended through an error
    std::string id, text;
    bool host_out_of_memory = false;  // the failure was the host's own
};

// Calls `entry` on this thread as the host would: nlhs slots (at least one)
// that start empty, the inputs as given. An error raised by the module, or
// by the host on its behalf, unwinds to here; every array the module created
// during a failed call is freed then, and during a successful one every
// array not returned in the first max(nlhs, 1) slots. Returned arrays belong
// to the caller. Aborts when the module makes a host call from another
// thread or frees an array it does not own.
Outcome call(Entry entry, int nlhs, std::vector<mxArray*>& plhs, const std::vector<const mxArray*>& prhs);

// Arrays alive in the stand-in host, created by anyone.
size_t live_arrays();

}  // namespace standin
