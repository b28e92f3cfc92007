// SPDX-License-Identifier: BSD-3-Clause
// Test-only Octave module: the plain serial reference behind a host entry
// point, so the real modules can be compared with it through the host.
//
//   [estimate, best_x, best_y] = tessmere_reference(per_pixel_width, Ma, H, Ha,
//       Vx, Vy, T, search_radius, use_median, use_patchwise, mask_process,
//       mask_copy, exclude_self, Tm)
//
// Every input is required and nothing persists; [] for a mask means absent,
// a logical mask is widened to doubles. Arguments are trusted beyond a class
// check: the tests build them.
#include <cstdint>
#include <vector>

#include "filter_job.hpp"
#include "mex.h"
#include "reference_filter.hpp"

namespace {

struct Extents {
    int32_t rows, cols, planes;
};

Extents extents_of(const mxArray* a) {
    const mwSize* dims = mxGetDimensions(a);
    const mwSize count = mxGetNumberOfDimensions(a);
    return {static_cast<int32_t>(dims[0]), static_cast<int32_t>(dims[1]),
            count > 2 ? static_cast<int32_t>(dims[2]) : 1};
}

std::vector<double> mask_values(const mxArray* a, int64_t count) {
    std::vector<double> v;
    if (mxIsEmpty(a)) return v;
    v.resize(static_cast<size_t>(count));
    if (mxIsLogical(a)) {
        const mxLogical* l = mxGetLogicals(a);
        for (int64_t p = 0; p < count; ++p) v[p] = l[p] ? 1.0 : 0.0;
    } else {
        const double* d = mxGetPr(a);
        for (int64_t p = 0; p < count; ++p) v[p] = d[p];
    }
    return v;
}

// The documented reading of search_radius: above int32 (and +Inf) it is
// 2147483647, else truncated toward zero; NaN and values below int32 give
// INT32_MIN.
int32_t radius_of(double v) {
    if (v >= 2147483648.0) return INT32_MAX;
    if (!(v > -2147483649.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != 14 || nlhs != 3) mexErrMsgTxt("tessmere_reference takes 14 inputs and gives 3 outputs.");
    for (int k = 1; k < 14; ++k)
        if (!(mxIsDouble(prhs[k]) || ((k == 10 || k == 11) && mxIsLogical(prhs[k]))) || mxIsComplex(prhs[k]))
            mexErrMsgTxt("tessmere_reference takes real doubles (masks may be logical).");

    const bool per_pixel_width = mxGetScalar(prhs[0]) > 0.5;
    const Extents source = extents_of(prhs[1]);
    const Extents target = extents_of(prhs[2]);
    const int64_t grid = int64_t{target.rows} * target.cols;
    std::vector<double> mask_process = mask_values(prhs[10], grid);
    std::vector<double> mask_copy = mask_values(prhs[11], grid);

    tessmere::FilterJob job;
    job.ma = source.rows;
    job.na = source.cols;
    job.s = source.planes;
    job.m = target.rows;
    job.n = target.cols;
    job.d = target.planes;
    job.Ma = mxGetPr(prhs[1]);
    job.H = mxGetPr(prhs[2]);
    job.Ha = mxGetPr(prhs[3]);
    job.Vx = mxGetPr(prhs[4]);
    job.Vy = mxGetPr(prhs[5]);
    job.T = mxGetScalar(prhs[6]);
    job.search_radius = radius_of(mxGetScalar(prhs[7]));
    job.use_median = mxGetScalar(prhs[8]) > 0.5;
    job.use_patchwise = mxGetScalar(prhs[9]) > 0.5;
    if (!mask_process.empty()) job.mask_process = tessmere::Mask{mask_process.data(), nullptr, job.m, job.n};
    if (!mask_copy.empty()) job.mask_copy = tessmere::Mask{mask_copy.data(), nullptr, job.m, job.n};
    job.exclude_self = mxGetScalar(prhs[12]) > 0.5;
    job.Tm = per_pixel_width ? mxGetPr(prhs[13]) : nullptr;

    const mwSize dims[3] = {static_cast<mwSize>(job.m), static_cast<mwSize>(job.n), static_cast<mwSize>(job.s)};
    plhs[0] = mxCreateNumericArray(3, dims, mxDOUBLE_CLASS, mxREAL);
    plhs[1] = mxCreateDoubleMatrix(dims[0], dims[1], mxREAL);
    plhs[2] = mxCreateDoubleMatrix(dims[0], dims[1], mxREAL);
    job.estimate = mxGetPr(plhs[0]);
    job.best_x = mxGetPr(plhs[1]);
    job.best_y = mxGetPr(plhs[2]);
    reference::run_filter(job, per_pixel_width);
}
