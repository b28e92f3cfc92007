// SPDX-License-Identifier: BSD-3-Clause
#include "denoise_core_arguments.hpp"

#include <algorithm>
#include <cmath>

#include "denoise_core_table.hpp"
#include "host_array.hpp"

namespace gateway {

// Checks one call of the denoise core and binds its inputs into a job that points at the host's
// data, except for the factors, which are copied. The entry function walks the input table, and
// check_one handles one input at a time until the first failure. The order of the table matters:
// the values set the extents that features, widths and factors are compared with, and the widths
// leave their maximum in Checking for the factors.
int64_t element_count(const mxArray* a) { return static_cast<int64_t>(mxGetNumberOfElements(a)); }

bool all_finite(const double* v, int64_t count) {
    for (int64_t t = 0; t < count; ++t)
        if (!std::isfinite(v[t])) return false;
    return true;
}

namespace {

namespace msg = denoise_core_messages;

int64_t elements(const mxArray* a) { return element_count(a); }

// The largest of `count` values if every one lies in (0, most], else 0.
double largest_within(const double* v, int64_t count, double most) {
    double largest = 0.0;
    for (int64_t t = 0; t < count; ++t) {
        // Negated so that NaN, which fails every comparison, is refused too. Accepted values are
        // positive, so 0 can stand for failure; an empty input also gives 0.
        if (!(v[t] > 0.0 && v[t] <= most)) return 0.0;
        largest = std::max(largest, v[t]);
    }
    return largest;
}

// The largest width, kept from T for the check of G.
struct Checking {
    double largest_width = 0.0;
};

const Message* check_one(const CoreInput& input, const mxArray* a, DenoiseCoreCall& call, Checking& state) {
    tessmere::OffsetMajorJob& job = call.job;
    Shape shape;
    switch (input.rule) {
        case CoreRule::values:
            // Messages are told apart by address: an extent failure keeps a message of its own,
            // any other shape failure takes the input's.
            if (const Message* failure = read_shape(a, shape))
                return failure == &messages::extent ? &msg::extent : &input.failure;
            if (!is_real_full_double(a)) return &input.failure;
            job.m = shape.rows, job.n = shape.cols, job.c = shape.planes;
            job.V = mxGetPr(a);
            return nullptr;
        case CoreRule::features:
            if (const Message* failure = read_shape(a, shape))
                return failure == &messages::extent ? &msg::extent : &input.failure;
            // The class test comes first, so mxGetPr is reached only for a real full double array.
            if (!is_real_full_double(a) || shape.rows != job.m || shape.cols != job.n || shape.planes < 1 ||
                !all_finite(mxGetPr(a), elements(a)))
                return &input.failure;
            job.d = shape.planes;
            job.F = mxGetPr(a);
            return nullptr;
        case CoreRule::radius: {
            if (!is_option_class(a) || elements(a) != 1) return &input.failure;
            const double r = first_element(a);
            // NaN fails the range test and 2.5 the floor test, so the cast below is exact.
            if (!(r >= 0.0 && r <= 2147483647.0) || r != std::floor(r)) return &input.failure;
            job.search_radius = static_cast<int32_t>(r);
            return nullptr;
        }
        case CoreRule::width: {
            if (!is_real_full_double(a)) return &input.failure;
            const bool scalar = elements(a) == 1;
            if (!scalar && (read_shape(a, shape) != nullptr || shape.rows != job.m || shape.cols != job.n ||
                            shape.planes != 1))
                return &input.failure;
            state.largest_width = largest_within(mxGetPr(a), elements(a), tessmere::offset_major_max_width);
            if (state.largest_width == 0.0) return &input.failure;
            // Just one of T and Tm is set; a 1 x 1 input counts as the scalar even on a 1 x 1
            // grid.
            if (scalar)
                job.T = mxGetPr(a)[0];
            else
                job.Tm = mxGetPr(a);
            return nullptr;
        }
        case CoreRule::factors: {
            if (!is_real_full_double(a) || elements(a) != job.c || mxGetNumberOfDimensions(a) != 2 ||
                (mxGetM(a) != 1 && mxGetN(a) != 1))
                return &input.failure;
            const double most = largest_within(mxGetPr(a), elements(a), INFINITY);
            // All values are positive, so the largest factor times the largest width bounds every
            // product: factors 0.5 and 2 with width 4 are judged by 8. Without channels there is
            // nothing to bound.
            if (job.c > 0 && !(most > 0.0 && most * state.largest_width <= tessmere::offset_major_max_width))
                return &input.failure;
            call.factors.assign(mxGetPr(a), mxGetPr(a) + job.c);
            return nullptr;
        }
    }
    return &msg::internal;
}

}  // namespace

const Message* check_denoise_core_arguments(int nlhs, int nrhs, const mxArray* const* prhs, DenoiseCoreCall& call) {
    call = DenoiseCoreCall{};
    if (nrhs < denoise_core_required_inputs || nrhs > denoise_core_input_count) return &msg::input_count;
    if (nlhs > 1) return &msg::output_count;
    Checking state;
    for (const CoreInput& input : denoise_core_inputs) {
        if (input.position > nrhs) continue;  // optional, as the count check ensured
        if (const Message* failure = check_one(input, prhs[input.position - 1], call, state)) return failure;
    }
    // Must follow the loop, which sets c.
    if (nrhs < 5) call.factors.assign(static_cast<size_t>(call.job.c), 1.0);
    // Taken last, since assign may move the buffer. A copy of call would still point at the
    // original's factors.
    call.job.factors = call.factors.data();
    return nullptr;
}

}  // namespace gateway
