// SPDX-License-Identifier: BSD-3-Clause
// Every error tessmere_features raises, with its identifier.
#pragma once

#include "messages.hpp"

namespace gateway::feature_messages {

inline constexpr Message mode{"tessmere:features:mode",
                              "tessmere_features: MODE must be 'covariance' or 'project'."};
inline constexpr Message covariance_inputs{"tessmere:features:inputCount",
                                           "tessmere_features: 'covariance' takes I, P, STRIDE and PADDING."};
inline constexpr Message project_inputs{"tessmere:features:inputCount",
                                        "tessmere_features: 'project' takes I, P, B, MU, SCALE and PADDING."};
inline constexpr Message covariance_outputs{"tessmere:features:outputCount",
                                            "tessmere_features: 'covariance' returns MU and C, at most two outputs."};
inline constexpr Message project_outputs{"tessmere:features:outputCount",
                                         "tessmere_features: 'project' returns one output, F."};
inline constexpr Message image{"tessmere:features:image",
                               "tessmere_features: I must be a real full double m x n or m x n x c array."};
inline constexpr Message extent{"tessmere:features:extent",
                                "tessmere_features: array extents above 2147483647 are not supported."};
inline constexpr Message patch_radius{
    "tessmere:features:patchRadius",
    "tessmere_features: P must be a non-negative whole number with (2P+1)^2 * c at most 2147483647."};
inline constexpr Message stride{"tessmere:features:stride",
                                "tessmere_features: STRIDE must be a whole number from 1 to 2147483647."};
inline constexpr Message padding{"tessmere:features:padding",
                                 "tessmere_features: PADDING must be 'symmetric', 'replicate' or 'zero'."};
inline constexpr Message basis{"tessmere:features:basis",
                               "tessmere_features: B must be a real full double matrix with (2P+1)^2 * c rows."};
inline constexpr Message mean{"tessmere:features:mean",
                              "tessmere_features: MU must be a real full double vector of (2P+1)^2 * c values."};
inline constexpr Message scale{"tessmere:features:scale", "tessmere_features: SCALE must be a real double scalar."};
inline constexpr Message out_of_memory{"tessmere:features:outOfMemory", "tessmere_features: out of memory."};
inline constexpr Message internal{"tessmere:features:internal", "tessmere_features: internal error."};

}  // namespace gateway::feature_messages
