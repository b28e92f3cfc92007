// SPDX-License-Identifier: BSD-3-Clause
#include "denoise_pipeline_arguments.hpp"

#include <cmath>
#include <string>

#include "denoise_core_arguments.hpp"
#include "denoise_core_table.hpp"
#include "denoise_pipeline_table.hpp"
#include "host_array.hpp"

namespace gateway {

namespace {

namespace msg = denoise_pipeline_messages;

// Tells the guide and pipeline calls apart from the others and turns a checked image and set-up
// struct into a DenoisePipelineCall. The image is bound first, since its channel count decides the
// sizes accepted later; then the set-up's fields are checked in table order, each writing its
// value into the job, and last come the limits that involve several fields. The job keeps pointers
// into the host's arrays for the image, basis and mean, so it must not outlive the call.
int64_t elements(const mxArray* a) { return element_count(a); }

// The shared extent message is recognised by its address and swapped for this module's own, so an
// oversized array is reported as such and not as a bad image.
const Message* check_image(const mxArray* a, DenoisePipelineCall& call) {
    Shape shape;
    if (const Message* failure = read_shape(a, shape))
        return failure == &messages::extent ? &denoise_core_messages::extent : &msg::image;
    if (mxIsComplex(a) || mxIsSparse(a) || !sample_type_of(mxGetClassID(a), call.job.type)) return &msg::image;
    const int64_t count = elements(a);
    if (!samples_finite(mxGetData(a), count, call.job.type)) return &msg::image;
    call.job.m = shape.rows, call.job.n = shape.cols, call.job.c = shape.planes;
    call.job.I = mxGetData(a);
    // The result takes the image's class unless the WorkScale field later changes it to double.
    call.output_class = mxGetClassID(a);
    return nullptr;
}

// A real numeric or logical scalar, read as double, or false.
bool scalar_of(const mxArray* a, double& v) {
    // On refusal v is left as it was, so callers test the return value before they use it.
    if (!is_option_class(a) || elements(a) != 1) return false;
    v = first_element(a);
    return true;
}

// NaN fails the first comparison and infinity fails a finite bound, so a value that passes can be
// cast to an integer type wide enough for lo and hi.
bool whole_in(double v, double lo, double hi) { return v >= lo && v <= hi && v == std::floor(v); }

const Message* check_field(const SetupField& field, const mxArray* a, DenoisePipelineCall& call) {
    tessmere::DenoisePipelineJob& job = call.job;
    // The number of samples in one patch over all channels: PatchRadius 3 with 3 channels gives 7
    // * 7 * 3 = 147. It is right only once PatchRadius has been stored, so that field must stay
    // ahead of basis and mean in the table.
    const int64_t D = (2 * int64_t{job.p} + 1) * (2 * int64_t{job.p} + 1) * job.c;
    double v = 0.0;
    switch (field.rule) {
        case SetupRule::positive:
            if (!scalar_of(a, v) || !(v > 0.0 && std::isfinite(v))) return &field.failure;
            // The table's member pointer picks the destination, which lets Scale, ChromaStrength
            // and ChromaWeight share this case. A new field with this rule must name its member,
            // as the pointer is null by default.
            job.*field.value = v;
            return nullptr;
        case SetupRule::patch_radius:
            if (!scalar_of(a, v) || !whole_in(v, 1, 7)) return &field.failure;
            job.p = static_cast<int32_t>(v);
            return nullptr;
        case SetupRule::basis:
            // One row per patch sample and one column per basis vector, from 1 up to D columns.
            if (!is_real_full_double(a) || mxGetNumberOfDimensions(a) != 2 || static_cast<int64_t>(mxGetM(a)) != D ||
                mxGetN(a) < 1 || mxGetN(a) > static_cast<size_t>(D) || !all_finite(mxGetPr(a), elements(a)))
                return &field.failure;
            job.basis = mxGetPr(a);
            job.k = static_cast<int32_t>(mxGetN(a));
            return nullptr;
        case SetupRule::mean:
            if (!is_real_full_double(a) || elements(a) != D || !all_finite(mxGetPr(a), D)) return &field.failure;
            job.mean = mxGetPr(a);
            return nullptr;
        case SetupRule::radius:
            if (!scalar_of(a, v) || !whole_in(v, 0, 2147483647.0)) return &field.failure;
            job.search_radius = static_cast<int32_t>(v);
            return nullptr;
        case SetupRule::width:
            if (!scalar_of(a, v) || !(v > 0.0 && v <= tessmere::offset_major_max_width)) return &field.failure;
            job.T = v;
            return nullptr;
        case SetupRule::gain:
            if (!scalar_of(a, v) || !(v > -1.0 && v < 1.0)) return &field.failure;
            job.contrast_gain = v;
            return nullptr;
        case SetupRule::noise: {
            const int64_t count = elements(a);
            if (!is_real_full_double(a) || (count != 1 && count != job.c)) return &field.failure;
            // The mean square, summed in order as the host's mean does.
            const double* level = mxGetPr(a);
            double sum = 0.0;
            for (int64_t t = 0; t < count; ++t) {
                if (!(std::isfinite(level[t]) && level[t] >= 0.0)) return &field.failure;
                sum = sum + level[t] * level[t];
            }
            // Stores a squared level, not a level: 1, 2 and 2 give (1 + 4 + 4) / 3 = 3, and a
            // single level of 2 gives 4.
            job.noise = sum / double(count);
            return nullptr;
        }
        case SetupRule::flag:
            if (!scalar_of(a, v) || !(v == 0.0 || v == 1.0) || (v == 1.0 && job.c != 3)) return &field.failure;
            job.opponent = v == 1.0;
            return nullptr;
        case SetupRule::tile:
            // Infinity is tested separately because whole_in would refuse it. The upper bound lies
            // below 2^53, where a double still holds each whole number exactly.
            if (!scalar_of(a, v) || !(v == INFINITY || whole_in(v, 1, 9.0e15))) return &field.failure;
            // Infinity becomes 0 in the job, a value that no finite tile size can produce here.
            job.tile = v == INFINITY ? 0 : static_cast<int64_t>(v);
            return nullptr;
        case SetupRule::handle:
            // An empty value leaves the handle null, and run_pipeline then installs no progress
            // callback.
            if (mxIsEmpty(a)) return nullptr;
            if (!mxIsClass(a, "function_handle")) return &field.failure;
            call.progress = a;
            return nullptr;
        case SetupRule::work_scale:
            if (!scalar_of(a, v) || !(v == 0.0 || v == 1.0)) return &field.failure;
            job.work_scale = v == 1.0;
            // Overrides the class taken from the image, which works because the image is checked
            // before the fields.
            if (job.work_scale) call.output_class = mxDOUBLE_CLASS;
            return nullptr;
    }
    return &denoise_core_messages::internal;
}

}  // namespace

// Accepts text of any content, so run has to ask is_noise_call first; other words end in the
// guide's own error message.
bool is_guide_call(int nrhs, const mxArray* const* prhs) { return nrhs >= 1 && mxIsChar(prhs[0]); }

const Message* check_guide_arguments(int nlhs, int nrhs, const mxArray* const* prhs, double& weight) {
    if (nlhs > 1) return &denoise_core_messages::output_count;
    char mode[8] = {0};
    if (nrhs != 3 || mxGetString(prhs[0], mode, sizeof mode) != 0 || std::string(mode) != "guide") return &msg::guide;
    Shape shape;
    if (read_shape(prhs[1], shape) != nullptr || !is_real_full_double(prhs[1]) || shape.planes != 3 ||
        !scalar_of(prhs[2], weight) || !(weight > 0.0 && std::isfinite(weight)))
        return &msg::guide;
    return nullptr;
}

bool is_denoise_pipeline_call(int nrhs, const mxArray* const* prhs) { return nrhs == 2 && mxIsStruct(prhs[1]); }

const Message* check_denoise_pipeline_arguments(int nlhs, int nrhs, const mxArray* const* prhs,
                                                DenoisePipelineCall& call) {
    // Clears values from an earlier use, so that an optional field left out of S keeps its
    // default.
    call = DenoisePipelineCall{};
    if (nrhs != 2) return &denoise_core_messages::input_count;
    if (nlhs > 1) return &denoise_core_messages::output_count;
    if (const Message* failure = check_image(prhs[0], call)) return failure;
    if (!mxIsStruct(prhs[1]) || mxGetNumberOfElements(prhs[1]) != 1) return &msg::setup;
    for (const SetupField& field : denoise_pipeline_fields) {
        const mxArray* a = mxGetField(prhs[1], 0, field.name);
        if (a == nullptr) {
            if (field.required) return &field.failure;
            continue;
        }
        if (const Message* failure = check_field(field, a, call)) return failure;
    }
    // A width per pixel weighs the contrast against the noise.
    if (call.job.contrast_gain != 0.0 && !(call.job.noise > 0.0)) return &msg::noise_level;
    // The per-pixel widths stay below twice T.
    const double strength = call.job.opponent ? std::max(1.0, call.job.chroma_strength) : 1.0;
    // A chroma strength below 1 does not loosen the limit. With Opponent set, T = 4e7 and strength
    // 1.5 give 6e7 and are refused; without it the factor is 1 and the same T passes.
    if (!(call.job.T * strength <= tessmere::offset_major_max_width / 2)) return &msg::widths;
    return nullptr;
}

}  // namespace gateway
