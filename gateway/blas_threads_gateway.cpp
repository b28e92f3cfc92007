// SPDX-License-Identifier: BSD-3-Clause
// Entry point of the tessmere_blas_threads module: reads and sets the
// thread count of the BLAS the host has loaded, so that a job can keep the
// BLAS's threads from competing with the modules' own.
//
//   n = tessmere_blas_threads()      the BLAS's thread count now
//   old = tessmere_blas_threads(n)   sets it to n; the count before
//
// The BLAS interface has no call for this, so the module looks for the
// calls of the BLAS libraries that have threads, by name, among those the
// host has loaded: OpenBLAS's (Octave on Debian and most Linux systems) and
// MKL's (MATLAB). Under any other BLAS, the reference BLAS included, which
// runs on the caller's thread, both forms return 0 and change nothing.
#include <cmath>

#include "mex.h"

#if defined(_WIN32)
#define TESSMERE_HAS_DLSYM 0
#else
#define TESSMERE_HAS_DLSYM 1
#include <dlfcn.h>
#endif

namespace {

using GetThreads = int (*)();
using SetThreads = void (*)(int);

struct Controls {
    GetThreads get = nullptr;
    SetThreads set = nullptr;
};

// The get / set pairs, in the order they are looked for.
struct Names {
    const char* get;
    const char* set;
};
constexpr Names known_blas[] = {
    {"openblas_get_num_threads", "openblas_set_num_threads"},
    {"MKL_Get_Max_Threads", "MKL_Set_Num_Threads"},
};
// Libraries a host may have opened privately (MATLAB opens its MKL so),
// whose calls the process-wide lookup does not see; RTLD_NOLOAD only finds
// them when they are loaded already, it never loads one.
constexpr const char* private_libraries[] = {"mkl.so", "libmkl_rt.so", "libmkl_rt.so.2", "libmkl_rt.so.1"};

#if TESSMERE_HAS_DLSYM
Controls lookup(void* scope) {
    for (const Names& names : known_blas) {
        void* get = dlsym(scope, names.get);
        void* set = dlsym(scope, names.set);
        if (get != nullptr && set != nullptr)
            return {reinterpret_cast<GetThreads>(get), reinterpret_cast<SetThreads>(set)};
    }
    return {};
}

Controls find_controls() {
    Controls found = lookup(RTLD_DEFAULT);
    for (const char* name : private_libraries) {
        if (found.get != nullptr) break;
        if (void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {
            found = lookup(library);
            dlclose(library);  // drops only the reference RTLD_NOLOAD took
        }
    }
    return found;
}
#else
Controls find_controls() { return {}; }
#endif

// A process keeps the BLAS it started with: look once per load of the module.
const Controls& controls() {
    static const Controls found = find_controls();
    return found;
}

bool is_count(const mxArray* a) {
    if (!mxIsNumeric(a) || mxIsComplex(a) || mxIsSparse(a) || mxGetNumberOfElements(a) != 1) return false;
    const double v = mxGetScalar(a);
    return std::isfinite(v) && v >= 1 && v <= 1024 && v == std::floor(v);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs > 1)
        mexErrMsgIdAndTxt("tessmere:blas_threads:inputCount", "tessmere_blas_threads takes at most one input, N.");
    if (nlhs > 1)
        mexErrMsgIdAndTxt("tessmere:blas_threads:outputCount", "tessmere_blas_threads returns one output.");
    if (nrhs == 1 && !is_count(prhs[0]))
        mexErrMsgIdAndTxt("tessmere:blas_threads:count", "N must be a whole number from 1 to 1024.");

    const Controls& blas = controls();
    const int before = blas.get != nullptr ? blas.get() : 0;
    if (nrhs == 1 && blas.set != nullptr) blas.set(static_cast<int>(mxGetScalar(prhs[0])));
    plhs[0] = mxCreateDoubleScalar(before);
}
