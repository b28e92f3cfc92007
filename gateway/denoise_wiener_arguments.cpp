// SPDX-License-Identifier: BSD-3-Clause
#include "denoise_wiener_arguments.hpp"

#include <cmath>

#include "denoise_wiener_table.hpp"
#include "host_array.hpp"

namespace gateway {

namespace {

namespace msg = denoise_wiener_messages;

// Checks the inputs of the Wiener stage by walking the table denoise_wiener_inputs and binds them
// into a job. The values rule fixes the grid and channel count that the other rules compare
// against, so its entry has to come before theirs. Image stacks are passed on as pointers into the
// host's arrays, while the noise levels are expanded into storage held by the call, to which the
// job points. The first failure ends the walk and leaves the call partly filled.
int64_t elements(const mxArray* a) { return static_cast<int64_t>(mxGetNumberOfElements(a)); }

bool all_finite(const mxArray* a) {
    const double* v = mxGetPr(a);
    for (int64_t t = 0; t < elements(a); ++t)
        if (!std::isfinite(v[t])) return false;
    return true;
}

bool whole_in(double v, double lo, double hi) { return v >= lo && v <= hi && v == std::floor(v); }

// A real full double vector (or scalar) of `count` values.
bool is_vector_of(const mxArray* a, int64_t count) {
    // The shape test matters as well as the count: a 2 x 3 matrix has six elements but is not
    // accepted as six settings.
    return is_real_full_double(a) && elements(a) == count && mxGetNumberOfDimensions(a) == 2 &&
           (mxGetM(a) == 1 || mxGetN(a) == 1);
}

// An m x n x planes double array of finite values, planes >= 1.
const Message* read_plane_stack(const mxArray* a, const Message& failure, Shape& shape) {
    // An extent failure keeps its own message, whichever input caused it; other shape failures
    // take the message of the input being checked.
    if (const Message* bad = read_shape(a, shape)) return bad == &messages::extent ? &msg::extent : &failure;
    if (!is_real_full_double(a) || !all_finite(a) || shape.planes < 1) return &failure;
    return nullptr;
}

const Message* check_one(const WienerInput& input, const mxArray* a, DenoiseWienerCall& call) {
    tessmere::WienerStageJob& job = call.job;
    Shape shape;
    switch (input.rule) {
        case WienerRule::values:
            if (const Message* bad = read_plane_stack(a, input.failure, shape)) return bad;
            job.m = shape.rows, job.n = shape.cols, job.c = shape.planes;
            // Without an anchor, V counts as the whole image; the anchor rule replaces these
            // extents when V is a part of a larger one.
            job.rows = job.m, job.cols = job.n;
            job.V = mxGetPr(a);
            return nullptr;
        case WienerRule::oracle:
            if (const Message* bad = read_plane_stack(a, input.failure, shape)) return bad;
            if (shape.rows != job.m || shape.cols != job.n || shape.planes != job.c) return &input.failure;
            job.O = mxGetPr(a);
            return nullptr;
        case WienerRule::guide:
            if (const Message* bad = read_plane_stack(a, input.failure, shape)) return bad;
            // Only the grid has to agree with V; the guide may have any plane count from 1 up.
            if (shape.rows != job.m || shape.cols != job.n) return &input.failure;
            job.d = shape.planes;
            job.P = mxGetPr(a);
            return nullptr;
        case WienerRule::levels: {
            // A single level serves all channels: 5 with three channels is stored as 5, 5, 5.
            const bool one = is_vector_of(a, 1);
            if (!one && !is_vector_of(a, job.c)) return &input.failure;
            const double* v = mxGetPr(a);
            call.sigma.resize(size_t(job.c));
            for (int32_t ch = 0; ch < job.c; ++ch) {
                const double s = v[one ? 0 : ch];
                if (!(s >= 0.0 && std::isfinite(s))) return &input.failure;
                call.sigma[size_t(ch)] = s;
            }
            // Taken after the resize, which may move the storage. Copying the call afterwards
            // would leave the copy's job pointing at the original's levels.
            job.sigma = call.sigma.data();
            return nullptr;
        }
        case WienerRule::settings: {
            // The sixth value is the threshold; with five values the job's threshold is set to 0.
            const bool hard = is_vector_of(a, 6);
            if (!hard && !is_vector_of(a, 5)) return &input.failure;
            const double* v = mxGetPr(a);
            // The patch must fit the grid in both directions and the step may not exceed the
            // patch. The group size v[3] must be a power of two: 8 survives rounding its logarithm
            // down, while 12 comes back as 8 and is refused. Its range test runs first, so the
            // logarithm never sees zero or a negative number.
            const bool ok = whole_in(v[0], 1, tessmere::wiener_stage_max_patch) && v[0] <= job.m && v[0] <= job.n &&
                            whole_in(v[1], 1, v[0]) && whole_in(v[2], 0, 100) &&
                            whole_in(v[3], 1, tessmere::wiener_stage_max_group) &&
                            std::exp2(std::floor(std::log2(v[3]))) == v[3] && v[4] >= 0.0 &&
                            (!hard || (v[5] >= 0.0 && v[5] <= 1e6));
            if (!ok) return &input.failure;
            job.patch = int32_t(v[0]), job.step = int32_t(v[1]), job.search_radius = int32_t(v[2]);
            job.most = int32_t(v[3]), job.tau = v[4];
            job.threshold = hard ? v[5] : 0.0;
            return nullptr;
        }
        case WienerRule::anchor: {
            if (!is_vector_of(a, 4)) return &input.failure;
            const double* v = mxGetPr(a);
            // The anchor holds V's first row and column, counted from 1, then the full extents.
            // The sums are made in double and cannot overflow an int32_t: first row 101 with 50
            // rows needs a full height of at least 150.
            const bool ok = whole_in(v[0], 1, 2147483647.0) && whole_in(v[1], 1, 2147483647.0) &&
                            whole_in(v[2], 1, 2147483647.0) && whole_in(v[3], 1, 2147483647.0) &&
                            v[0] - 1 + job.m <= v[2] && v[1] - 1 + job.n <= v[3];
            if (!ok) return &input.failure;
            // The job counts from 0, so a first row of 101 is stored as 100.
            job.row0 = int32_t(v[0] - 1), job.col0 = int32_t(v[1] - 1);
            job.rows = int32_t(v[2]), job.cols = int32_t(v[3]);
            return nullptr;
        }
    }
    return &msg::internal;
}

}  // namespace

const Message* check_denoise_wiener_arguments(int nlhs, int nrhs, const mxArray* const* prhs,
                                              DenoiseWienerCall& call) {
    call = DenoiseWienerCall{};
    if (nrhs < denoise_wiener_required_inputs || nrhs > denoise_wiener_input_count) return &msg::input_count;
    if (nlhs > 1) return &msg::output_count;
    for (const WienerInput& input : denoise_wiener_inputs) {
        // Skipping by position keeps prhs from being read past its end and leaves the defaults of
        // an omitted input in place.
        if (input.position > nrhs) continue;  // optional, as the count check ensured
        if (const Message* failure = check_one(input, prhs[input.position - 1], call)) return failure;
    }
    return nullptr;
}

}  // namespace gateway
