// SPDX-License-Identifier: BSD-3-Clause
// The second form of tessmere_denoise_core, the whole filter of the
// denoising job from the image to the result (engine/denoise_pipeline.hpp):
//
//   J = tessmere_denoise_core (I, S)
//   G = tessmere_denoise_core ('guide', X, w)   (its guide for a whole image)
//
// Every field of the set-up S, once: its name, the rule it is held to and
// the error it raises. The gateway checks S by walking this table in order
// (denoise_pipeline_arguments.cpp); the module's help text and its error
// tests list the same fields and sentences.
//
// Host-free: nothing here needs mex.h.
#pragma once

#include "denoise_pipeline.hpp"
#include "messages.hpp"

namespace gateway {

namespace denoise_pipeline_messages {

inline constexpr Message image{
    "tessmere:denoise_core:image",
    "I must be a real full numeric m x n or m x n x c array (double, single or an integer class), finite."};
inline constexpr Message guide{"tessmere:denoise_core:guide",
                               "G = tessmere_denoise_core ('guide', X, w) takes a real full double m x n x 3 "
                               "array X and a positive finite chroma weight w."};
inline constexpr Message setup{"tessmere:denoise_core:setup", "S must be a scalar struct."};
inline constexpr Message scale{"tessmere:denoise_core:Scale", "S.Scale must be a positive finite number."};
inline constexpr Message patch_radius{"tessmere:denoise_core:PatchRadius",
                                      "S.PatchRadius must be a whole number from 1 to 7."};
inline constexpr Message basis{
    "tessmere:denoise_core:basis",
    "S.basis must be a real full double (2*PatchRadius+1)^2*c x k matrix of finite values, k at least 1."};
inline constexpr Message mean{"tessmere:denoise_core:mean",
                              "S.mean must be a real full double vector of (2*PatchRadius+1)^2*c finite values."};
inline constexpr Message search_radius{"tessmere:denoise_core:SearchRadius",
                                       "S.SearchRadius must be a whole number from 0 to 2147483647."};
inline constexpr Message T{"tessmere:denoise_core:T", "S.T must be a number above 0 and at most 1e8."};
inline constexpr Message contrast_gain{"tessmere:denoise_core:ContrastGain",
                                       "S.ContrastGain must be a number greater than -1 and less than 1."};
inline constexpr Message noise_level{"tessmere:denoise_core:NoiseLevel",
                                     "S.NoiseLevel must hold 1 or c finite values of at least 0, not all 0 with a contrast gain."};
inline constexpr Message opponent{"tessmere:denoise_core:Opponent",
                                  "S.Opponent must be true or false, and true only for 3 channels."};
inline constexpr Message chroma_strength{"tessmere:denoise_core:ChromaStrength",
                                         "S.ChromaStrength must be a positive finite number."};
inline constexpr Message chroma_weight{"tessmere:denoise_core:ChromaWeight",
                                       "S.ChromaWeight must be a positive finite number."};
inline constexpr Message tile_size{"tessmere:denoise_core:TileSize",
                                   "S.TileSize must be a whole number of at least 1, or Inf."};
inline constexpr Message work_scale{"tessmere:denoise_core:WorkScale",
                                    "S.WorkScale must be true or false."};
inline constexpr Message progress{"tessmere:denoise_core:Progress",
                                  "S.Progress must be a function handle or empty."};
// The widths the filter takes (offset_major_max_width), with room for the
// per-pixel map, which stays below twice T.
inline constexpr Message widths{"tessmere:denoise_core:widths",
                                "S.T times the chroma strength must be at most 5e7."};

}  // namespace denoise_pipeline_messages

enum class SetupRule {
    positive,      // a positive finite scalar
    patch_radius,  // whole, 1..7
    basis,         // D x k, D from PatchRadius and the channels
    mean,          // D values
    radius,        // whole, >= 0
    width,         // in (0, 1e8]
    gain,          // in (-1, 1)
    noise,         // 1 or c values >= 0
    flag,          // true or false
    tile,          // whole >= 1, or Inf
    handle,        // a function handle, or empty
    work_scale,    // true or false
};

struct SetupField {
    const char* name;  // the field of S
    SetupRule rule;
    bool required;
    Message failure;
    // Where a positive scalar goes in the job.
    double tessmere::DenoisePipelineJob::*value = nullptr;
};

inline constexpr SetupField denoise_pipeline_fields[] = {
    {"Scale", SetupRule::positive, true, denoise_pipeline_messages::scale, &tessmere::DenoisePipelineJob::scale},
    {"PatchRadius", SetupRule::patch_radius, true, denoise_pipeline_messages::patch_radius},
    {"basis", SetupRule::basis, true, denoise_pipeline_messages::basis},
    {"mean", SetupRule::mean, true, denoise_pipeline_messages::mean},
    {"SearchRadius", SetupRule::radius, true, denoise_pipeline_messages::search_radius},
    {"T", SetupRule::width, true, denoise_pipeline_messages::T},
    {"ContrastGain", SetupRule::gain, true, denoise_pipeline_messages::contrast_gain},
    {"NoiseLevel", SetupRule::noise, true, denoise_pipeline_messages::noise_level},
    {"Opponent", SetupRule::flag, true, denoise_pipeline_messages::opponent},
    {"ChromaStrength", SetupRule::positive, true, denoise_pipeline_messages::chroma_strength,
     &tessmere::DenoisePipelineJob::chroma_strength},
    {"ChromaWeight", SetupRule::positive, true, denoise_pipeline_messages::chroma_weight,
     &tessmere::DenoisePipelineJob::chroma_weight},
    {"TileSize", SetupRule::tile, true, denoise_pipeline_messages::tile_size},
    {"Progress", SetupRule::handle, false, denoise_pipeline_messages::progress},
    {"WorkScale", SetupRule::work_scale, false, denoise_pipeline_messages::work_scale},
};

}  // namespace gateway
