// SPDX-License-Identifier: BSD-3-Clause
#include "arguments.hpp"

#include "grid.hpp"
#include "host_array.hpp"

namespace gateway {

namespace {

// Input positions, 0-based.
enum Input { in_Ma, in_H, in_Ha, in_Vx, in_Vy, in_T, in_search_radius, in_use_median, in_use_patchwise,
             in_mask_process, in_mask_copy, in_exclude_self, in_Tm };

bool same_grid(const Shape& a, int32_t rows, int32_t cols, int32_t planes) {
    return a.rows == rows && a.cols == cols && a.planes == planes;
}

// An option's value when given: nullptr and `given` false for an omitted or
// empty input, the class failure for anything not numeric.
const Message* read_option(int nrhs, const mxArray* const* prhs, int input, const Message& class_failure,
                           bool& given, double& value) {
    given = false;
    if (nrhs <= input) return nullptr;
    const mxArray* a = prhs[input];
    if (!is_option_class(a)) return &class_failure;
    if (mxIsEmpty(a)) return nullptr;
    given = true;
    value = first_element(a);
    return nullptr;
}

const Message* read_flag(int nrhs, const mxArray* const* prhs, int input, const Message& class_failure,
                         bool& flag) {
    bool given = false;
    double value = 0.0;
    const Message* failure = read_option(nrhs, prhs, input, class_failure, given, value);
    flag = given && tessmere::is_set(value);
    return failure;
}

// A mask is absent when omitted or 0 x 0; otherwise it must cover the m x n
// target grid (a third extent is allowed, but at least one plane must be
// there to read).
const Message* read_mask(int nrhs, const mxArray* const* prhs, int input, const tessmere::FilterJob& st,
                         const Message& size_failure, const Message& class_failure, tessmere::Mask& mask) {
    static_assert(sizeof(mxLogical) == 1, "logical masks are read as bytes");
    mask = tessmere::Mask{};
    if (nrhs <= input) return nullptr;
    const mxArray* a = prhs[input];
    Shape shape;
    if (const Message* failure = read_shape(a, shape)) return failure;
    if (shape.rows == 0 && shape.cols == 0) return nullptr;
    const bool has_plane = shape.planes > 0 || int64_t{st.m} * st.n == 0;
    if (shape.rows != st.m || shape.cols != st.n || !has_plane) return &size_failure;
    if (!is_mask_class(a)) return &class_failure;
    if (mxIsLogical(a))
        mask = tessmere::Mask(reinterpret_cast<const unsigned char*>(mxGetLogicals(a)), st.m, st.n);
    else
        mask = tessmere::Mask(mxGetPr(a), st.m, st.n);
    return nullptr;
}

// The shape, size and class checks of an array input read in place.
const Message* read_array(const mxArray* a, const Message& class_failure, Shape& shape) {
    if (const Message* failure = read_shape(a, shape)) return failure;
    return is_real_full_double(a) ? nullptr : &class_failure;
}

const Message* read_sized_array(const mxArray* a, int32_t rows, int32_t cols, int32_t planes,
                                const Message& size_failure, const Message& class_failure) {
    Shape shape;
    if (const Message* failure = read_shape(a, shape)) return failure;
    if (!same_grid(shape, rows, cols, planes)) return &size_failure;
    return is_real_full_double(a) ? nullptr : &class_failure;
}

}  // namespace

const Message* check_arguments(int nlhs, int nrhs, const mxArray* const* prhs, const ModuleLimits& limits,
                               ModuleMemory& memory, tessmere::FilterJob& st) {
    namespace msg = messages;
    if (nrhs < 4) return &msg::input_count;
    if (nlhs != 3) return &msg::output_count;

    Shape source;
    if (const Message* failure = read_array(prhs[in_Ma], msg::Ma_class, source)) return failure;
    st.ma = source.rows;
    st.na = source.cols;
    st.s = source.planes;
    st.Ma = mxGetPr(prhs[in_Ma]);

    Shape target;
    if (const Message* failure = read_array(prhs[in_H], msg::H_class, target)) return failure;
    st.m = target.rows;
    st.n = target.cols;
    st.d = target.planes;
    st.H = mxGetPr(prhs[in_H]);

    if (const Message* failure = read_sized_array(prhs[in_Ha], st.ma, st.na, st.d, msg::Ha_size, msg::Ha_class))
        return failure;
    st.Ha = mxGetPr(prhs[in_Ha]);
    if (const Message* failure = read_sized_array(prhs[in_Vx], st.m, st.n, 1, msg::Vx_size, msg::Vx_class))
        return failure;
    st.Vx = mxGetPr(prhs[in_Vx]);
    if (nrhs <= in_Vy) return &msg::Vy_missing;
    if (const Message* failure = read_sized_array(prhs[in_Vy], st.m, st.n, 1, msg::Vx_size, msg::Vy_class))
        return failure;
    st.Vy = mxGetPr(prhs[in_Vy]);

    bool given = false;
    double value = 0.0;
    if (const Message* failure = read_option(nrhs, prhs, in_T, msg::T_class, given, value)) return failure;
    if (given) memory.T = value;
    if (const Message* failure = read_option(nrhs, prhs, in_search_radius, msg::search_radius_class, given, value))
        return failure;
    if (given) memory.search_radius = tessmere::truncate_to_int32(value);

    if (const Message* failure = read_flag(nrhs, prhs, in_use_median, msg::use_median_class, st.use_median))
        return failure;
    if (const Message* failure = read_flag(nrhs, prhs, in_use_patchwise, msg::use_patchwise_class, st.use_patchwise))
        return failure;
    if (const Message* failure = read_mask(nrhs, prhs, in_mask_process, st, msg::mask_process_size,
                                           msg::mask_process_class, st.mask_process))
        return failure;
    if (const Message* failure = read_mask(nrhs, prhs, in_mask_copy, st, msg::mask_copy_size,
                                           msg::mask_copy_class, st.mask_copy))
        return failure;
    if (const Message* failure = read_flag(nrhs, prhs, in_exclude_self, msg::exclude_self_class, st.exclude_self))
        return failure;

    if (limits.per_pixel_width) {
        // The map is read at every processed pixel: there is no call without it.
        if (nrhs <= in_Tm) return &msg::Tm_missing;
        if (const Message* failure = read_sized_array(prhs[in_Tm], st.m, st.n, 1, msg::Tm_size, msg::Tm_class))
            return failure;
        st.Tm = mxGetPr(prhs[in_Tm]);
    }
    if (nrhs > limits.max_inputs) return &msg::too_many_inputs;
    st.T = memory.T;
    st.search_radius = memory.search_radius;
    return nullptr;
}

}  // namespace gateway
