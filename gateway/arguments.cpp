// SPDX-License-Identifier: BSD-3-Clause
#include "arguments.hpp"

#include "grid.hpp"
#include "host_array.hpp"
#include "input_table.hpp"

namespace gateway {

namespace {

bool class_allowed(ClassRule rule, const mxArray* a) {
    switch (rule) {
        case ClassRule::double_array: return is_real_full_double(a);
        case ClassRule::double_or_logical_array: return is_mask_class(a);
        case ClassRule::numeric_or_logical: return is_option_class(a);
    }
    return false;
}

bool same_extents(const Shape& a, int32_t rows, int32_t cols, int32_t planes) {
    return a.rows == rows && a.cols == cols && a.planes == planes;
}

// The size rule of an input whose extents are examined; the two grid rules
// define the extents the others are held to.
bool size_allowed(ShapeRule rule, const Shape& shape, const tessmere::FilterJob& job) {
    switch (rule) {
        case ShapeRule::source_features: return same_extents(shape, job.ma, job.na, job.d);
        case ShapeRule::target_plane: return same_extents(shape, job.m, job.n, 1);
        case ShapeRule::target_mask: {
            // A third extent is allowed, but there must be a plane to read
            // unless the grid holds no pixel at all.
            const bool has_plane = shape.planes > 0 || int64_t{job.m} * job.n == 0;
            return shape.rows == job.m && shape.cols == job.n && has_plane;
        }
        default: return true;
    }
}

tessmere::Mask mask_of(const mxArray* a, const tessmere::FilterJob& job) {
    static_assert(sizeof(mxLogical) == 1, "logical masks are read as bytes");
    if (mxIsLogical(a))
        return tessmere::Mask{nullptr, reinterpret_cast<const unsigned char*>(mxGetLogicals(a)), job.m, job.n};
    return tessmere::Mask{mxGetPr(a), nullptr, job.m, job.n};
}

void bind_array(Binding binding, const mxArray* a, const Shape& shape, tessmere::FilterJob& job) {
    switch (binding) {
        case Binding::Ma:
            job.ma = shape.rows, job.na = shape.cols, job.s = shape.planes;
            job.Ma = mxGetPr(a);
            break;
        case Binding::H:
            job.m = shape.rows, job.n = shape.cols, job.d = shape.planes;
            job.H = mxGetPr(a);
            break;
        case Binding::Ha: job.Ha = mxGetPr(a); break;
        case Binding::Vx: job.Vx = mxGetPr(a); break;
        case Binding::Vy: job.Vy = mxGetPr(a); break;
        case Binding::Tm: job.Tm = mxGetPr(a); break;
        case Binding::mask_process: job.mask_process = mask_of(a, job); break;
        case Binding::mask_copy: job.mask_copy = mask_of(a, job); break;
        default: break;
    }
}

// A radius beyond the int32 range (+Inf too) takes in every window whole,
// as the largest int32 radius does; below it it truncates toward zero, and
// what does not fit or is not a number gives empty windows, as a centre does.
int32_t search_radius_of(double v) { return v >= 2147483648.0 ? INT32_MAX : tessmere::truncate_to_int32(v); }

void bind_scalar(Binding binding, double value, ModuleMemory& memory, tessmere::FilterJob& job) {
    switch (binding) {
        case Binding::T: memory.T = value; break;
        case Binding::search_radius: memory.search_radius = search_radius_of(value); break;
        case Binding::use_median: job.use_median = tessmere::is_set(value); break;
        case Binding::use_patchwise: job.use_patchwise = tessmere::is_set(value); break;
        case Binding::exclude_self: job.exclude_self = tessmere::is_set(value); break;
        default: break;
    }
}

// One given input, by its rule: extents, then size, then class, then the
// value. An empty scalar and a 0 x 0 mask count as omitted.
const Message* check_input(const InputRule& rule, const mxArray* a, ModuleMemory& memory,
                           tessmere::FilterJob& job) {
    Shape shape;
    if (rule.shape_rule != ShapeRule::not_examined) {
        if (const Message* failure = read_shape(a, shape)) return failure;
        if (rule.shape_rule == ShapeRule::target_mask && shape.rows == 0 && shape.cols == 0) return nullptr;
        if (!size_allowed(rule.shape_rule, shape, job)) return &rule.size_failure;
    }
    if (!class_allowed(rule.class_rule, a)) return &rule.class_failure;
    if (rule.shape_rule != ShapeRule::not_examined)
        bind_array(rule.binding, a, shape, job);
    else if (!mxIsEmpty(a))
        bind_scalar(rule.binding, first_element(a), memory, job);
    return nullptr;
}

}  // namespace

const Message* check_arguments(int nlhs, int nrhs, const mxArray* const* prhs, const ModuleLimits& limits,
                               ModuleMemory& memory, tessmere::FilterJob& job) {
    if (nrhs < required_inputs) return &messages::input_count;
    if (nlhs != required_outputs) return &messages::output_count;
    for (const InputRule& rule : input_table) {
        if (!takes(rule, limits.per_pixel_width)) continue;
        if (rule.position > nrhs) {
            if (rule.omitted == Omitted::refused) return &rule.missing;
            continue;  // the job's defaults, or the remembered value
        }
        if (const Message* failure = check_input(rule, prhs[rule.position - 1], memory, job)) return failure;
    }
    if (nrhs > max_inputs(limits.per_pixel_width)) return &messages::too_many_inputs;
    job.T = memory.T;
    job.search_radius = memory.search_radius;
    return nullptr;
}

}  // namespace gateway
