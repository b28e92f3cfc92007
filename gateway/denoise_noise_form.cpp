// SPDX-License-Identifier: BSD-3-Clause
#include "denoise_noise_form.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "denoise_core_table.hpp"
#include "host_array.hpp"
#include "interrupt_poll.hpp"
#include "noise_model.hpp"

namespace gateway {

namespace {

namespace msg = denoise_noise_messages;

// Recognises the noise call, checks its inputs, has tessmere::estimate_noise measure the image and
// packs the resulting model into a one-element struct. A failed check returns its message before
// the estimate starts, and the output pointer is assigned only after the estimate returns, so
// neither a refusal nor an exception from the estimate leaves a half-built struct behind. Vectors
// leave as 1 x n host rows, copied because the model lives only for the call.
mxArray* row(const std::vector<double>& v) {
    mxArray* a = mxCreateDoubleMatrix(1, v.size(), mxREAL);
    std::memcpy(mxGetPr(a), v.data(), v.size() * sizeof(double));
    return a;
}

}  // namespace

// The count is tested first, so a call without inputs does not read prhs[0]. Eight bytes hold the
// word and its terminator; text too long for them makes mxGetString return nonzero, so a truncated
// copy cannot match.
bool is_noise_call(int nrhs, const mxArray* const* prhs) {
    char mode[8] = {0};
    return nrhs >= 1 && mxIsChar(prhs[0]) && mxGetString(prhs[0], mode, sizeof mode) == 0 &&
           std::strcmp(mode, "noise") == 0;
}

const Message* run_noise_form(int nlhs, int nrhs, const mxArray* const* prhs, mxArray** S) {
    if (nlhs > 1) return &denoise_core_messages::output_count;
    if (nrhs != 3 && nrhs != 4) return &msg::noise;
    const mxArray* I = prhs[1];
    Shape shape;
    tessmere::SampleType type;
    if (read_shape(I, shape) != nullptr || mxIsComplex(I) || mxIsSparse(I) ||
        !sample_type_of(mxGetClassID(I), type) || shape.rows < 8 || shape.cols < 8)
        return &msg::noise;
    const int64_t count = static_cast<int64_t>(mxGetNumberOfElements(I));
    if (!samples_finite(mxGetData(I), count, type)) return &msg::noise;
    const mxArray* fit = prhs[2];
    if (!(mxIsLogical(fit) || (mxIsNumeric(fit) && !mxIsComplex(fit))) || mxGetNumberOfElements(fit) != 1 ||
        mxIsSparse(fit))
        return &msg::noise;
    tessmere::NoiseModelOptions options;
    options.fit = first_element(fit) != 0.0;
    if (nrhs == 4) {
        const mxArray* sigma = prhs[3];
        if (!options.fit || !is_real_full_double(sigma) || mxGetNumberOfElements(sigma) != static_cast<size_t>(shape.planes))
            return &msg::noise;
        const double* v = mxGetPr(sigma);
        // NaN fails the comparison with 0, so the negated test refuses it along with negative and
        // infinite levels.
        for (int ch = 0; ch < shape.planes; ++ch)
            if (!(v[ch] >= 0.0 && std::isfinite(v[ch]))) return &msg::noise;
        // Borrows the host array's memory, which outlives the estimate because the host keeps
        // inputs for the whole call.
        options.sigma = v;
    }
    options.threads = tessmere::parse_thread_count(std::getenv("TESSMERE_NUM_THREADS"));
    options.poll = host_interrupt_poll();
    const tessmere::NoiseImage image(type, mxGetData(I), shape.rows, shape.cols, shape.planes);
    const tessmere::NoiseModel model = tessmere::estimate_noise(image, options);
    if (!options.fit) {
        const char* names[] = {"Sigma"};
        *S = mxCreateStructMatrix(1, 1, 1, names);
        mxSetField(*S, 0, "Sigma", row(model.sigma));
        return nullptr;
    }
    // The field count given to mxCreateStructMatrix has to match the number of names here, and the
    // mxSetField calls below must use the same spellings.
    const char* names[] = {"Sigma",      "Model", "Gain",        "ReadNoise",    "NoiseLevel",
                           "Clip",       "WhiteRatio", "Correlation", "CrossChannel", "Flat"};
    *S = mxCreateStructMatrix(1, 1, 10, names);
    mxSetField(*S, 0, "Sigma", row(model.sigma));
    mxSetField(*S, 0, "Model", mxCreateString(model.poisson ? "poisson-gaussian" : "gaussian"));
    mxSetField(*S, 0, "Gain", row(model.gain));
    mxSetField(*S, 0, "ReadNoise", row(model.read_noise));
    mxSetField(*S, 0, "NoiseLevel", row(model.noise_level));
    mxSetField(*S, 0, "Clip", row({model.clip_lo, model.clip_hi}));
    mxSetField(*S, 0, "WhiteRatio", mxCreateDoubleScalar(model.white_ratio));
    mxSetField(*S, 0, "Correlation", mxCreateDoubleScalar(model.correlation));
    mxSetField(*S, 0, "CrossChannel", mxCreateDoubleScalar(model.cross_channel));
    mxSetField(*S, 0, "Flat", row(model.flat));
    return nullptr;
}

}  // namespace gateway
