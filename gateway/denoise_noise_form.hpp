// SPDX-License-Identifier: BSD-3-Clause
// The noise form of tessmere_denoise_core: the noise estimate of
// tessmere_noise_level and tessmere_denoise (engine/noise_model.hpp).
//
//   S = tessmere_denoise_core ('noise', I, fit)
//   S = tessmere_denoise_core ('noise', I, true, sigma)
//
// I: m x n or m x n x c, double, single or an integer class, finite, at
// least 8 x 8; fit: true for the noise-level function too; sigma: the c
// white-noise levels the fit starts from (another estimator's), instead
// of the patch-eigenvalue estimate's. S: a struct
// with Sigma (1 x c, the white-noise levels) and, with fit, Model, Gain,
// ReadNoise, NoiseLevel, Clip, WhiteRatio, Correlation, CrossChannel and
// Flat, as tessmere_noise_level returns them.
#pragma once

#include "mex.h"
#include "messages.hpp"

namespace gateway {

namespace denoise_noise_messages {

inline constexpr Message noise{"tessmere:denoise_core:noise",
                               "S = tessmere_denoise_core ('noise', I, fit) takes a real full numeric m x n or "
                               "m x n x c array I of finite values, at least 8 x 8, a logical scalar fit and, "
                               "with fit, optionally c finite white-noise levels sigma, each at least 0."};

}  // namespace denoise_noise_messages

// Whether a call asks for the noise estimate (its first input is 'noise').
bool is_noise_call(int nrhs, const mxArray* const* prhs);

// Checks the call, runs the estimate and makes S. Returns the failure, or
// nullptr. The engine's exceptions pass through to the caller.
const Message* run_noise_form(int nlhs, int nrhs, const mxArray* const* prhs, mxArray** S);

}  // namespace gateway
