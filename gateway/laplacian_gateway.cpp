// SPDX-License-Identifier: BSD-3-Clause
// Entry point of the tessmere_laplacian module: the hole filling's
// iterative solves (octave/private/fill_solve.m) apply the 5-point
// Laplacian, or its square, to the hole's box several thousand times a
// call; element-wise in Octave each application passes over the box a
// dozen times. Here it is one pass per power, with the operations of the
// element-wise form in their order, so the result has the same bits.
//
//   W = tessmere_laplacian(V, DEG, HOLE, ORDER)
//
// For ORDER times: V = N(V) - DEG .* V, with N(V) the sum of the four
// neighbours in the grid, ((up + down) + left) + right, a neighbour
// outside the grid counting as 0; then W = V .* HOLE. V is m x n x c,
// DEG and HOLE m x n (HOLE logical or double), applied to every channel.
#include <cstddef>
#include <vector>

#include "mex.h"

namespace {

// One power: out = N(v) - deg .* v on one m x n channel.
void laplace(const double* v, const double* deg, double* out, std::size_t m, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t at = i + m * j;
            const double up = i > 0 ? v[at - 1] : 0.0;
            const double down = i + 1 < m ? v[at + 1] : 0.0;
            const double left = j > 0 ? v[at - m] : 0.0;
            const double right = j + 1 < n ? v[at + m] : 0.0;
            const double sum = ((up + down) + left) + right;
            const double scaled = deg[at] * v[at];
            out[at] = sum - scaled;
        }
    }
}

bool is_real_double(const mxArray* a) {
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != 4)
        mexErrMsgIdAndTxt("tessmere:laplacian:inputCount",
                          "tessmere_laplacian takes four inputs, V, DEG, HOLE and ORDER.");
    if (nlhs > 1) mexErrMsgIdAndTxt("tessmere:laplacian:outputCount", "tessmere_laplacian returns one output.");
    const mxArray* V = prhs[0];
    const mxArray* D = prhs[1];
    const mxArray* H = prhs[2];
    if (!is_real_double(V) || mxGetNumberOfDimensions(V) > 3)
        mexErrMsgIdAndTxt("tessmere:laplacian:V", "V must be a real double array of at most 3 dimensions.");
    const mwSize* dims = mxGetDimensions(V);
    const std::size_t m = dims[0], n = dims[1];
    const std::size_t c = mxGetNumberOfDimensions(V) == 3 ? dims[2] : 1;
    if (!is_real_double(D) || mxGetM(D) != m || mxGetN(D) != n)
        mexErrMsgIdAndTxt("tessmere:laplacian:DEG", "DEG must be a real double array of the rows and columns of V.");
    if (!(is_real_double(H) || mxIsLogical(H)) || mxIsSparse(H) || mxGetM(H) != m || mxGetN(H) != n)
        mexErrMsgIdAndTxt("tessmere:laplacian:HOLE", "HOLE must be a logical or real double array of the rows and columns of V.");
    const mxArray* O = prhs[3];
    const double order = (mxIsNumeric(O) && mxGetNumberOfElements(O) == 1) ? mxGetScalar(O) : 0;
    if (order != 1 && order != 2) mexErrMsgIdAndTxt("tessmere:laplacian:ORDER", "ORDER must be 1 or 2.");

    plhs[0] = mxCreateNumericArray(mxGetNumberOfDimensions(V), dims, mxDOUBLE_CLASS, mxREAL);
    const std::size_t plane = m * n;
    if (plane == 0 || c == 0) return;
    const double* v = mxGetPr(V);
    const double* deg = mxGetPr(D);
    double* out = mxGetPr(plhs[0]);
    // HOLE as the doubles the element-wise product would see.
    std::vector<double> mask(plane);
    if (mxIsLogical(H)) {
        const mxLogical* h = mxGetLogicals(H);
        for (std::size_t k = 0; k < plane; ++k) mask[k] = h[k] ? 1.0 : 0.0;
    } else {
        const double* h = mxGetPr(H);
        for (std::size_t k = 0; k < plane; ++k) mask[k] = h[k];
    }
    std::vector<double> once(order == 2 ? plane : 0);
    for (std::size_t ch = 0; ch < c; ++ch) {
        const double* vc = v + plane * ch;
        double* oc = out + plane * ch;
        if (order == 2) {
            laplace(vc, deg, once.data(), m, n);
            laplace(once.data(), deg, oc, m, n);
        } else {
            laplace(vc, deg, oc, m, n);
        }
        for (std::size_t k = 0; k < plane; ++k) oc[k] = oc[k] * mask[k];
    }
}
