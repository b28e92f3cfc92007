// SPDX-License-Identifier: BSD-3-Clause
// The stand-in host. Arrays are plain structs with exactly sized malloc'ed
// blocks; a module's error call jumps straight back into standin::call(), as
// MATLAB's does, so anything the module still owned at that point leaks and
// the leak checker reports it.
#include "standin.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <unordered_set>

// Emulates enough of the MEX host to run a module's entry point in an ordinary process and to
// abort on misuse. One Host record lists the arrays that exist: create() enters an array,
// destroy() strikes it out, and the accessors look a pointer up there before reading through it.
// call() runs the entry point, and raise() jumps back into it when the module errs or asks for too
// large a block. Arrays made meanwhile are noted, so that call() can free those not returned.
// Misuse goes to fault() instead, which ends the process.
struct mxArray_tag {
    mxClassID class_id;
    bool complex, sparse;
    // At least two extents, with no trailing 1 beyond the second; create() brings them to this
    // form and the accessors rely on it.
    std::vector<mwSize> dims;
    void* real = nullptr;     // element data, or the stored values of a sparse array
    void* imag = nullptr;
    mwIndex* ir = nullptr;    // sparse: row of each stored value
    mwIndex* jc = nullptr;    // sparse: n + 1 column starts
};

namespace standin {

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "mex stand-in: %s\n", what);
    std::abort();
}

struct Host {
    std::unordered_set<const mxArray*> live;
    // May hold pointers the module has already destroyed, so an entry counts only while it is also
    // in live.
    std::vector<mxArray*> created_in_call;
    bool in_call = false;
    std::jmp_buf trap;
    Outcome outcome;
    std::thread::id thread = std::this_thread::get_id();
};

Host& host() {
    static Host* h = new Host;  // never destroyed: arrays may outlive statics
    return *h;
}

void check_thread() {
    if (std::this_thread::get_id() != host().thread) fault("host call from a thread other than the host's");
}

const mxArray* checked(const mxArray* a) {
    check_thread();
    if (a == nullptr) fault("null array");
    // The lookup compares the pointer value only, so a stale pointer is caught before anything is
    // read through it.
    if (host().live.count(a) == 0) fault("use of an array that does not exist");
    return a;
}

// A range test, which depends on the enumerators in mex.h running from double to uint64 without a
// break.
bool numeric_class(mxClassID c) { return c >= mxDOUBLE_CLASS && c <= mxUINT64_CLASS; }

size_t element_size(mxClassID c) {
    switch (c) {
        case mxLOGICAL_CLASS: case mxINT8_CLASS: case mxUINT8_CLASS: return 1;
        case mxCHAR_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
        case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
        case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
        default: return 0;  // cells and structs hold no element data here
    }
}

// Bytes of `count` elements of `size`, or SIZE_MAX when too large to hand out.
size_t block_bytes(size_t count, size_t size) {
    // Dividing the limit avoids overflow in the product. With 8-byte elements 33554432 / 8 =
    // 4194304 pass, and one more gives SIZE_MAX.
    if (size != 0 && count > max_block_bytes / size) return std::numeric_limits<size_t>::max();
    return count * size;
}

// No bytes means a null pointer, which mxGetScalar takes as a sign that no value is stored.
void* zeroed(size_t bytes) { return bytes == 0 ? nullptr : std::calloc(bytes, 1); }

[[noreturn]] void raise(const char* id, const char* text, bool out_of_memory) {
    Host& h = host();
    if (!h.in_call) fault("error raised outside a call");
    h.outcome.failed = true;
    // The strings are copied into the outcome before the jump, because the caller's text buffer is
    // gone after it.
    h.outcome.id = id;
    h.outcome.text = text;
    h.outcome.host_out_of_memory = out_of_memory;
    std::longjmp(h.trap, 1);
}

// Returns nullptr for a block that is too large and leaves the reaction to the caller: make_array
// passes it on, mxCreateNumericArray raises an error. With for_call set, call() frees the array
// unless it is returned.
mxArray* create(const ArrayDesc& desc, size_t nonzeros, bool for_call) {
    check_thread();
    std::vector<mwSize> dims = desc.dims;
    while (dims.size() < 2) dims.push_back(1);
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    size_t count = 1;
    for (mwSize e : dims) {
        if (e < 0) fault("negative extent");
        const auto u = static_cast<size_t>(e);
        // The count sticks at SIZE_MAX instead of wrapping to a small number that would pass the
        // size check; a zero extent still brings it to 0.
        count = (u != 0 && count > std::numeric_limits<size_t>::max() / u) ? std::numeric_limits<size_t>::max()
                                                                            : count * u;
    }
    if (desc.sparse && (dims.size() != 2 || (desc.class_id != mxDOUBLE_CLASS && desc.class_id != mxLOGICAL_CLASS)))
        fault("sparse arrays are 2-D double or logical");
    const size_t stored = desc.sparse ? std::min(nonzeros, count) : count;
    const size_t bytes = block_bytes(stored, element_size(desc.class_id));
    // Checked apart from the values, since a 0 x n sparse array stores nothing yet needs n + 1
    // column starts.
    const size_t index_bytes =
        desc.sparse ? block_bytes(static_cast<size_t>(dims[1]) + 1 + stored, sizeof(mwIndex)) : 0;
    if (bytes == std::numeric_limits<size_t>::max() || index_bytes == std::numeric_limits<size_t>::max())
        return nullptr;
    auto* a = new mxArray_tag{desc.class_id, desc.complex, desc.sparse, dims};
    a->real = zeroed(bytes);
    if (desc.complex) a->imag = zeroed(bytes);
    if (desc.sparse) {
        const auto n = static_cast<size_t>(dims[1]), m = static_cast<size_t>(dims[0]);
        a->jc = static_cast<mwIndex*>(zeroed((n + 1) * sizeof(mwIndex)));
        a->ir = static_cast<mwIndex*>(zeroed(stored * sizeof(mwIndex)));
        // Stored entries fill the matrix in column-major order from (0, 0).
        for (size_t t = 0; t < stored; ++t) a->ir[t] = static_cast<mwIndex>(t % m);
        // A 3 x 2 array with 4 entries gets rows 0, 1, 2, 0 and column starts 0, 3, 4. The minimum
        // keeps the starts of columns past the last entry at the stored count.
        for (size_t j = 0; j <= n; ++j) a->jc[j] = static_cast<mwIndex>(std::min(stored, j * m));
    }
    host().live.insert(a);
    if (for_call) host().created_in_call.push_back(a);
    return a;
}

void destroy(mxArray* a) {
    Host& h = host();
    // Erasing first turns a second free, or a pointer the host never made, into an abort before
    // the memory is touched.
    if (h.live.erase(a) == 0) fault("mxDestroyArray of an array that does not exist");
    std::free(a->real);
    std::free(a->imag);
    std::free(a->ir);
    std::free(a->jc);
    delete a;
}

}  // namespace

mxArray* make_array(const ArrayDesc& desc, size_t nonzeros) { return create(desc, nonzeros, false); }

// Counts positions, not stored values: a 3 x 2 sparse array with 4 entries gives 6.
size_t element_count(const mxArray* a) {
    size_t count = 1;
    for (mwSize e : checked(a)->dims) count *= static_cast<size_t>(e);
    return count;
}

double* imaginary_part(mxArray* a) {
    if (!checked(a)->complex) fault("imaginary part of a real array");
    return static_cast<double*>(a->imag);
}

Outcome call(Entry entry, int nlhs, std::vector<mxArray*>& plhs, const std::vector<const mxArray*>& prhs) {
    check_thread();
    Host& h = host();
    // There is a single trap and a single outcome, so an inner call would overwrite those of the
    // outer one.
    if (h.in_call) fault("nested call");
    h.outcome = Outcome{};
    h.created_in_call.clear();
    plhs.assign(static_cast<size_t>(nlhs > 0 ? nlhs : 1), nullptr);
    // Exactly sized argument vectors: reading past either end is a finding.
    auto* outputs = new mxArray*[plhs.size()]();
    auto* inputs = new const mxArray*[prhs.size()];
    std::copy(prhs.begin(), prhs.end(), inputs);
    h.in_call = true;
    // Returns from setjmp a second time, with 1, when raise() jumps; both ways out continue at the
    // next line.
    if (setjmp(h.trap) == 0) entry(nlhs, outputs, static_cast<int>(prhs.size()), inputs);
    h.in_call = false;
    // Stays empty after a failure, so the loop below then frees everything the call made. An
    // address reused within the call can be listed twice; the live check skips it once it has been
    // freed.
    std::unordered_set<const mxArray*> kept;
    if (!h.outcome.failed) {
        for (size_t k = 0; k < plhs.size(); ++k) {
            plhs[k] = outputs[k];
            if (outputs[k] != nullptr) {
                if (h.live.count(outputs[k]) == 0) fault("an output slot holds an array that does not exist");
                kept.insert(outputs[k]);
            }
        }
    }
    // The host frees what the call made and did not return.
    for (mxArray* a : h.created_in_call)
        if (h.live.count(a) != 0 && kept.count(a) == 0) destroy(a);
    h.created_in_call.clear();
    delete[] outputs;
    delete[] inputs;
    return h.outcome;
}

size_t live_arrays() { return host().live.size(); }

}  // namespace standin

using standin::checked;

extern "C" {

void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
    standin::check_thread();
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    standin::raise(id, text, false);
}

mwSize mxGetNumberOfDimensions(const mxArray* a) { return static_cast<mwSize>(checked(a)->dims.size()); }
const mwSize* mxGetDimensions(const mxArray* a) { return checked(a)->dims.data(); }
size_t mxGetM(const mxArray* a) { return static_cast<size_t>(checked(a)->dims[0]); }

// Folds all extents after the first into one, so a 2 x 3 x 4 array has 12 columns.
size_t mxGetN(const mxArray* a) {
    size_t n = 1;
    for (size_t k = 1; k < checked(a)->dims.size(); ++k) n *= static_cast<size_t>(a->dims[k]);
    return n;
}

mxClassID mxGetClassID(const mxArray* a) { return checked(a)->class_id; }
bool mxIsDouble(const mxArray* a) { return checked(a)->class_id == mxDOUBLE_CLASS; }
bool mxIsComplex(const mxArray* a) { return checked(a)->complex; }
bool mxIsSparse(const mxArray* a) { return checked(a)->sparse; }
bool mxIsLogical(const mxArray* a) { return checked(a)->class_id == mxLOGICAL_CLASS; }
bool mxIsNumeric(const mxArray* a) { return standin::numeric_class(checked(a)->class_id); }
bool mxIsEmpty(const mxArray* a) { return standin::element_count(a) == 0; }

// For a sparse array these are the stored values alone, and for an array without any the pointer
// is null.
double* mxGetPr(const mxArray* a) {
    if (checked(a)->class_id != mxDOUBLE_CLASS) standin::fault("mxGetPr of an array that is not double");
    return static_cast<double*>(a->real);
}

void* mxGetData(const mxArray* a) {
    if (standin::element_size(checked(a)->class_id) == 0) standin::fault("mxGetData of a cell or struct");
    return a->real;
}

mxLogical* mxGetLogicals(const mxArray* a) {
    if (checked(a)->class_id != mxLOGICAL_CLASS) standin::fault("mxGetLogicals of an array that is not logical");
    return static_cast<mxLogical*>(a->real);
}

mwIndex* mxGetIr(const mxArray* a) {
    if (!checked(a)->sparse) standin::fault("mxGetIr of a full array");
    return a->ir;
}

mwIndex* mxGetJc(const mxArray* a) {
    if (!checked(a)->sparse) standin::fault("mxGetJc of a full array");
    return a->jc;
}

double mxGetScalar(const mxArray* a) {
    if (standin::element_size(checked(a)->class_id) == 0) standin::fault("mxGetScalar of a cell or struct");
    if (a->real == nullptr) return 0.0;
    // The first stored value is the scalar only if it sits at (0, 0): column 0 must hold an entry
    // and its row must be 0. A stored value implies at least one column, so jc[1] exists.
    if (a->sparse && (a->jc[1] == 0 || a->ir[0] != 0)) return 0.0;
    switch (a->class_id) {
        case mxDOUBLE_CLASS: return *static_cast<const double*>(a->real);
        case mxSINGLE_CLASS: return *static_cast<const float*>(a->real);
        case mxLOGICAL_CLASS: return *static_cast<const mxLogical*>(a->real) ? 1.0 : 0.0;
        case mxCHAR_CLASS: case mxUINT16_CLASS: return *static_cast<const uint16_t*>(a->real);
        case mxINT8_CLASS: return *static_cast<const int8_t*>(a->real);
        case mxUINT8_CLASS: return *static_cast<const uint8_t*>(a->real);
        case mxINT16_CLASS: return *static_cast<const int16_t*>(a->real);
        case mxINT32_CLASS: return *static_cast<const int32_t*>(a->real);
        case mxUINT32_CLASS: return *static_cast<const uint32_t*>(a->real);
        // Magnitudes above 2^53 may be rounded, as a double cannot hold every 64-bit integer.
        case mxINT64_CLASS: return static_cast<double>(*static_cast<const int64_t*>(a->real));
        case mxUINT64_CLASS: return static_cast<double>(*static_cast<const uint64_t*>(a->real));
        default: standin::fault("mxGetScalar of an unknown class");
    }
}

namespace standin {
namespace {
// Kept apart from mxCreateNumericArray so that desc and its vector are destroyed before an error
// is raised there; longjmp would skip the destructor. Arrays made outside a call are not noted for
// freeing.
mxArray* create_numeric(mwSize ndim, const mwSize* dims, mxClassID class_id, mxComplexity complexity) {
    ArrayDesc desc;
    desc.class_id = class_id;
    desc.complex = complexity == mxCOMPLEX;
    desc.dims.assign(dims, dims + ndim);
    return create(desc, 0, host().in_call);
}
}  // namespace
}  // namespace standin

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID class_id, mxComplexity complexity) {
    // Logical is let through by name because numeric_class does not include it.
    if (!standin::numeric_class(class_id) && class_id != mxLOGICAL_CLASS)
        standin::fault("mxCreateNumericArray of a class that is not numeric");
    mxArray* a = standin::create_numeric(ndim, dims, class_id, complexity);
    // Raised here, where nothing of the stand-in's own is alive to leak.
    if (a == nullptr) standin::raise("standin:outOfMemory", "Out of memory.", true);
    return a;
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
    const mwSize dims[2] = {m, n};
    return mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, complexity);
}

void mxDestroyArray(mxArray* a) {
    standin::check_thread();
    // Null is ignored, but only after the thread check.
    if (a != nullptr) standin::destroy(a);
}

}  // extern "C"
