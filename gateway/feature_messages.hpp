// SPDX-License-Identifier: BSD-3-Clause
// Every error tessmere_features raises, with its identifier.
#pragma once

#include "messages.hpp"

namespace gateway::feature_messages {

// Also the answer to a call without inputs, since the mode is read before the inputs are counted.
inline constexpr Message mode{"tessmere:features:mode",
                              "MODE must be 'covariance' or 'project'."};
// Shares its identifier with project_inputs, so code that catches errors by identifier sees one
// kind of failure and only the text tells the modes apart.
inline constexpr Message covariance_inputs{"tessmere:features:inputCount",
                                           "'covariance' takes the inputs I, P, STRIDE and, optionally, PADDING."};
inline constexpr Message project_inputs{"tessmere:features:inputCount",
                                        "'project' takes the inputs I, P, B, MU, SCALE and, optionally, PADDING."};
inline constexpr Message covariance_outputs{"tessmere:features:outputCount",
                                            "'covariance' returns MU and C, at most two outputs."};
inline constexpr Message project_outputs{"tessmere:features:outputCount",
                                         "'project' returns one output, F."};
inline constexpr Message image{"tessmere:features:image",
                               "I must be a real full double m x n or m x n x c array."};
inline constexpr Message extent{"tessmere:features:extent",
                                "array extents above 2147483647 are not supported."};
// Raised both for a value that is not a whole number in range and for a patch that is too long.
// With c = 3, P = 13376 still fits (26753^2 * 3 = 2147169027) and P = 13377 does not.
inline constexpr Message patch_radius{
    "tessmere:features:patchRadius",
    "P must be a non-negative whole number with (2P+1)^2 * c at most 2147483647."};
inline constexpr Message stride{"tessmere:features:stride",
                                "STRIDE must be a whole number from 1 to 2147483647."};
inline constexpr Message padding{"tessmere:features:padding",
                                 "PADDING must be 'symmetric', 'replicate' or 'zero'."};
// Also raised when B is not 2-D or has more than 2147483647 columns.
inline constexpr Message basis{"tessmere:features:basis",
                               "B must be a real full double matrix with (2P+1)^2 * c rows."};
inline constexpr Message mean{"tessmere:features:mean",
                              "MU must be a real full double vector of (2P+1)^2 * c values."};
// Unlike P and STRIDE, which may be of any real numeric or logical class, SCALE must be a full
// double.
inline constexpr Message scale{"tessmere:features:scale", "SCALE must be a real double scalar."};
// This message and the next two come from the run, not the argument checks: engine_failure picks
// one by the type of the exception. It returns a pointer, which stays valid after the run has
// unwound because these objects have static storage.
inline constexpr Message interrupted{"tessmere:features:interrupted", "interrupted by the user."};
inline constexpr Message out_of_memory{"tessmere:features:outOfMemory", "out of memory."};
inline constexpr Message internal{"tessmere:features:internal", "internal error."};

}  // namespace gateway::feature_messages
