// SPDX-License-Identifier: BSD-3-Clause
// Every input of tessmere_denoise_core, once: its position, name, the rule
// it is held to and the error it raises. The gateway checks a call by
// walking this table in order (denoise_core_arguments.cpp); the module's
// help text and its error tests list the same inputs and sentences.
//
//   E = tessmere_denoise_core (V, F, R, T, G)
//
// Host-free: nothing here needs mex.h.
#pragma once

#include "messages.hpp"
#include "offset_major.hpp"

namespace gateway {

namespace denoise_core_messages {

inline constexpr Message input_count{"tessmere:denoise_core:inputCount",
                                     "tessmere_denoise_core takes the inputs V, F, R, T and, optionally, G."};
inline constexpr Message output_count{"tessmere:denoise_core:outputCount",
                                      "tessmere_denoise_core returns one output, E."};
inline constexpr Message values{"tessmere:denoise_core:values",
                                "V must be a real full double m x n or m x n x c array."};
inline constexpr Message features{
    "tessmere:denoise_core:features",
    "F must be a real full double m x n x d array of finite values, with d at least 1."};
inline constexpr Message radius{"tessmere:denoise_core:radius",
                                "R must be a whole number from 0 to 2147483647."};
inline constexpr Message width{"tessmere:denoise_core:width",
                               "T must be a real double scalar or m x n map of values above 0 and at most 1e8."};
inline constexpr Message factors{
    "tessmere:denoise_core:factors",
    "G must be a real double vector of c values above 0, with G times T at most 1e8."};
inline constexpr Message extent{"tessmere:denoise_core:extent",
                                "array extents above 2147483647 are not supported."};
inline constexpr Message interrupted{"tessmere:denoise_core:interrupted", "interrupted by the user."};
inline constexpr Message out_of_memory{"tessmere:denoise_core:outOfMemory", "out of memory."};
inline constexpr Message internal{"tessmere:denoise_core:internal", "internal error."};

}  // namespace denoise_core_messages

enum class CoreRule {
    values,    // m x n x c, defines the grid and the channels
    features,  // m x n x d, d >= 1, finite
    radius,    // a whole number, any real numeric or logical class
    width,     // a scalar or an m x n map, each in (0, max width]
    factors,   // c values, each times the largest width at most max width
};

struct CoreInput {
    int position;      // 1-based
    const char* name;  // as the help text names it
    CoreRule rule;
    bool required;
    Message failure;
};

inline constexpr CoreInput denoise_core_inputs[] = {
    {1, "V", CoreRule::values, true, denoise_core_messages::values},
    {2, "F", CoreRule::features, true, denoise_core_messages::features},
    {3, "R", CoreRule::radius, true, denoise_core_messages::radius},
    {4, "T", CoreRule::width, true, denoise_core_messages::width},
    {5, "G", CoreRule::factors, false, denoise_core_messages::factors},
};

inline constexpr int denoise_core_input_count =
    static_cast<int>(sizeof denoise_core_inputs / sizeof denoise_core_inputs[0]);

inline constexpr int denoise_core_required_inputs = [] {
    int n = 0;
    for (const CoreInput& input : denoise_core_inputs) n += input.required ? 1 : 0;
    return n;
}();

}  // namespace gateway
