// SPDX-License-Identifier: BSD-3-Clause
#include "feature_arguments.hpp"

#include <cctype>
#include <cmath>
#include <cstring>

#include "feature_messages.hpp"
#include "host_array.hpp"

namespace gateway {

namespace {

namespace msg = feature_messages;

// The text of a character row vector, lower-cased, if it fits `size`.
bool read_word(const mxArray* a, char* text, size_t size) {
    // The length test is strict because mxGetString also writes a terminating zero: with the
    // callers' 16-byte buffers, a word of 15 characters fits and one of 16 is refused.
    if (!mxIsChar(a) || mxGetM(a) != 1 || mxGetNumberOfDimensions(a) != 2 || mxGetN(a) >= size) return false;
    if (mxGetString(a, text, size) != 0) return false;
    // The detour through unsigned char is needed because std::tolower is undefined for negative
    // values other than EOF, which a plain char can hold.
    for (char* c = text; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return true;
}

// A non-text argument, an overlong word and an unknown word all give the same failure, and `mode`
// is written only on a match.
const Message* read_mode(const mxArray* a, FeatureMode& mode) {
    char word[16];
    if (!read_word(a, word, sizeof word)) return &msg::mode;
    if (std::strcmp(word, "covariance") == 0)
        mode = FeatureMode::covariance;
    else if (std::strcmp(word, "project") == 0)
        mode = FeatureMode::project;
    else
        return &msg::mode;
    return nullptr;
}

const Message* read_padding(const mxArray* a, tessmere::Padding& padding) {
    char word[16];
    if (!read_word(a, word, sizeof word)) return &msg::padding;
    if (std::strcmp(word, "symmetric") == 0)
        padding = tessmere::Padding::symmetric;
    else if (std::strcmp(word, "replicate") == 0)
        padding = tessmere::Padding::replicate;
    else if (std::strcmp(word, "zero") == 0)
        padding = tessmere::Padding::zero;
    else
        return &msg::padding;
    return nullptr;
}

// A numeric or logical scalar holding a whole number in [lo, hi].
bool read_whole(const mxArray* a, int64_t lo, int64_t hi, int64_t& value) {
    // The element count must be tested before first_element, which reads element 0 without
    // checking that it exists.
    if (!is_option_class(a) || mxGetNumberOfElements(a) != 1) return false;
    const double v = first_element(a);
    // The range test is negated so that NaN, which fails both comparisons, is refused. Infinities
    // fall outside the bounds and 2.5 differs from its floor, so the cast below only sees whole
    // numbers in range.
    if (!(v >= double(lo) && v <= double(hi)) || v != std::floor(v)) return false;
    value = static_cast<int64_t>(v);
    return true;
}

// Stricter than read_whole: a single, logical or sparse scalar is refused, because the caller
// reads the value straight through mxGetPr.
bool is_double_scalar(const mxArray* a) { return is_real_full_double(a) && mxGetNumberOfElements(a) == 1; }

const Message* read_image(const mxArray* a, tessmere::PatchImage& image) {
    Shape shape;
    // read_shape answers with messages shared between modules, so its failure is recognised by
    // address and exchanged for this module's own. Anything but the extent failure, such as a 4-D
    // array, becomes the general image message.
    if (const Message* failure = read_shape(a, shape))
        return failure == &messages::extent ? &msg::extent : &msg::image;
    if (!is_real_full_double(a)) return &msg::image;
    image.I = mxGetPr(a);
    image.m = shape.rows;
    image.n = shape.cols;
    image.c = shape.planes;
    return nullptr;
}

// B is D x k.
const Message* read_basis(const mxArray* a, int64_t D, FeatureCall& call) {
    // D comes from the image and the radius, so both must have been read before B. A B without
    // columns is accepted and gives k = 0.
    if (!is_real_full_double(a) || mxGetNumberOfDimensions(a) != 2 || mxGetM(a) != static_cast<size_t>(D) ||
        mxGetN(a) > INT32_MAX)
        return &msg::basis;
    call.B = mxGetPr(a);
    call.k = static_cast<int32_t>(mxGetN(a));
    return nullptr;
}

}  // namespace

// The order matters beyond which error wins: the mode fixes the permitted input and output counts,
// the count test makes the later prhs indices valid, and the image's channel count enters the
// patch length that B and MU are held to.
const Message* check_feature_arguments(int nlhs, int nrhs, const mxArray* const* prhs, FeatureCall& call) {
    call = FeatureCall{};
    if (nrhs < 1) return &msg::mode;
    if (const Message* failure = read_mode(prhs[0], call.mode)) return failure;
    const bool project = call.mode == FeatureMode::project;
    const int required = project ? 6 : 4;  // the mode, then the inputs before PADDING
    if (nrhs < required || nrhs > required + 1) return project ? &msg::project_inputs : &msg::covariance_inputs;
    if (nlhs > (project ? 1 : 2)) return project ? &msg::project_outputs : &msg::covariance_outputs;

    if (const Message* failure = read_image(prhs[1], call.image)) return failure;
    int64_t p = 0;
    if (!read_whole(prhs[2], 0, INT32_MAX, p)) return &msg::patch_radius;
    call.image.p = static_cast<int32_t>(p);
    // D counts the samples of one patch over all channels: p = 2 and c = 3 give 25 * 3 = 75.
    call.length = tessmere::patch_length(call.image.p, 1) * call.image.c;
    if ((2 * p + 1) * (2 * p + 1) > INT32_MAX || call.length > INT32_MAX) return &msg::patch_radius;

    if (project) {
        if (const Message* failure = read_basis(prhs[3], call.length, call)) return failure;
        // MU may lie either way: for D = 75 both 1 x 75 and 75 x 1 pass, while 3 x 25 has the
        // right count but is refused. With D = 0 the orientation test is skipped, so any empty 2-D
        // array will do.
        if (!is_real_full_double(prhs[4]) || mxGetNumberOfElements(prhs[4]) != static_cast<size_t>(call.length) ||
            mxGetNumberOfDimensions(prhs[4]) != 2 ||
            (call.length > 0 && mxGetM(prhs[4]) != 1 && mxGetN(prhs[4]) != 1))
            return &msg::mean;
        call.mu = mxGetPr(prhs[4]);
        if (!is_double_scalar(prhs[5])) return &msg::scale;
        call.scale = mxGetPr(prhs[5])[0];
    } else {
        int64_t stride = 0;
        if (!read_whole(prhs[3], 1, INT32_MAX, stride)) return &msg::stride;
        call.stride = static_cast<int32_t>(stride);
    }
    call.image.padding = tessmere::Padding::replicate;
    // Indices are 0-based, so prhs[required] is the input after the required ones: prhs[4] for
    // covariance, prhs[6] for project.
    if (nrhs == required + 1)
        if (const Message* failure = read_padding(prhs[required], call.image.padding)) return failure;
    return nullptr;
}

}  // namespace gateway
