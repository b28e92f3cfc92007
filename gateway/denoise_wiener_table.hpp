// SPDX-License-Identifier: BSD-3-Clause
// Every input of tessmere_denoise_wiener, once: its position, name, the
// rule it is held to and the error it raises. The gateway checks a call by
// walking this table in order (denoise_wiener_arguments.cpp); the module's
// help text and its error tests list the same inputs and sentences.
//
//   E = tessmere_denoise_wiener (V, O, P, S, G, A)
//
// Host-free: nothing here needs mex.h.
#pragma once

#include "messages.hpp"

namespace gateway {

namespace denoise_wiener_messages {

inline constexpr Message input_count{"tessmere:denoise_wiener:inputCount",
                                     "tessmere_denoise_wiener takes the inputs V, O, P, S, G and, optionally, A."};
inline constexpr Message output_count{"tessmere:denoise_wiener:outputCount",
                                      "tessmere_denoise_wiener returns one output, E."};
inline constexpr Message values{"tessmere:denoise_wiener:values",
                                "V must be a real full double m x n or m x n x c array of finite values."};
inline constexpr Message oracle{"tessmere:denoise_wiener:oracle",
                                "O must be a real full double array of finite values, of the size of V."};
inline constexpr Message guide{"tessmere:denoise_wiener:guide",
                               "P must be a real full double m x n x d array of finite values, with d at least 1."};
inline constexpr Message levels{"tessmere:denoise_wiener:levels",
                                "S must be a real double scalar or vector of c finite noise levels, each at least 0."};
inline constexpr Message settings{
    "tessmere:denoise_wiener:settings",
    "G must be [k step R N tau] or [k step R N tau lambda]: whole k from 1 to 16 and at most m and n, "
    "whole step from 1 to k, whole R from 0 to 100, N a power of two from 1 to 64, tau at least 0, "
    "lambda from 0 to 1e6."};
inline constexpr Message anchor{
    "tessmere:denoise_wiener:anchor",
    "A must be [row col rows cols]: the block's first row and column in an image of rows x cols that holds it."};
inline constexpr Message extent{"tessmere:denoise_wiener:extent",
                                "array extents above 2147483647 are not supported."};
inline constexpr Message interrupted{"tessmere:interrupted", "interrupted by the user."};
inline constexpr Message out_of_memory{"tessmere:denoise_wiener:outOfMemory", "out of memory."};
inline constexpr Message internal{"tessmere:denoise_wiener:internal", "internal error."};

}  // namespace denoise_wiener_messages

enum class WienerRule {
    values,    // m x n x c, defines the grid and the channels
    oracle,    // the size of V
    guide,     // m x n x d, d >= 1
    levels,    // 1 or c values >= 0
    settings,  // [k step R N tau], or with lambda
    anchor,    // [row col rows cols], 1-based first row and column
};

struct WienerInput {
    int position;      // 1-based
    const char* name;  // as the help text names it
    WienerRule rule;
    bool required;
    Message failure;
};

inline constexpr WienerInput denoise_wiener_inputs[] = {
    {1, "V", WienerRule::values, true, denoise_wiener_messages::values},
    {2, "O", WienerRule::oracle, true, denoise_wiener_messages::oracle},
    {3, "P", WienerRule::guide, true, denoise_wiener_messages::guide},
    {4, "S", WienerRule::levels, true, denoise_wiener_messages::levels},
    {5, "G", WienerRule::settings, true, denoise_wiener_messages::settings},
    {6, "A", WienerRule::anchor, false, denoise_wiener_messages::anchor},
};

inline constexpr int denoise_wiener_input_count =
    static_cast<int>(sizeof denoise_wiener_inputs / sizeof denoise_wiener_inputs[0]);

inline constexpr int denoise_wiener_required_inputs = [] {
    int n = 0;
    for (const WienerInput& input : denoise_wiener_inputs) n += input.required ? 1 : 0;
    return n;
}();

}  // namespace gateway
