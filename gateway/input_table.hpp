// SPDX-License-Identifier: BSD-3-Clause
// Every input of the two modules, once: its position, name, class rule,
// shape rule, what an omitted input means, whether it persists, and the
// errors it raises. The gateway checks a call by walking this table in
// order; the fuzz target, the hostile-input script, the error tests and the
// input tables of the help texts and docs/modules.md are made from it too (see
// input_table_export.cpp), so a rule is changed here and nowhere else.
//
// Host-free: nothing here needs mex.h.
#pragma once

#include <cstdint>

#include "messages.hpp"
#include "module_memory.hpp"

namespace gateway {

// What the engine can read of an input.
enum class ClassRule {
    double_array,             // real full double, read in place
    double_or_logical_array,  // real full double or full logical, read in place
    numeric_or_logical,       // any real numeric or logical array, full or sparse
};

// How an input's extents are examined. The rules that read extents refuse
// anything but 2 or 3 dimensions, and extents beyond int32.
enum class ShapeRule {
    source_grid,      // 2-D or 3-D: ma x na x s
    target_grid,      // 2-D or 3-D: m x n x d
    source_features,  // exactly ma x na x d
    target_plane,     // exactly m x n x 1
    target_mask,      // m x n with at least one plane; 0 x 0 means absent
    not_examined,     // a scalar: only its first element is read, empty is omitted
};

// What a call without the input (or with an empty scalar) means.
enum class Omitted {
    impossible,  // within the four inputs every call must have
    refused,     // the call fails with `missing`
    kept,        // the module's remembered value (ModuleMemory)
    off,         // the flag is false
    absent,      // no mask: every pixel processed, every pixel copyable
};

// Where an accepted input goes.
enum class Binding { Ma, H, Ha, Vx, Vy, T, search_radius, use_median, use_patchwise, mask_process, mask_copy,
                     exclude_self, Tm };

struct InputRule {
    int position;         // 1-based, as the host numbers the inputs
    const char* name;
    const char* summary;  // a few words for the table of docs/modules.md, or ""
    Binding binding;
    ClassRule class_rule;
    ShapeRule shape_rule;
    Omitted omitted;
    bool persists;          // kept in ModuleMemory from call to call
    double load_time;       // the remembered value after loading (persists only)
    bool per_pixel_only;    // an input of tessmere1 alone
    Message missing;        // Omitted::refused
    Message size_failure;   // the exact-size and mask rules
    Message class_failure;
};

namespace table_detail {
inline constexpr Message none{nullptr, nullptr};
namespace msg = messages;
}  // namespace table_detail

inline constexpr InputRule input_table[] = {
    {1, "Ma", "source values", Binding::Ma, ClassRule::double_array, ShapeRule::source_grid,
     Omitted::impossible, false, 0.0, false, table_detail::none, table_detail::none, messages::Ma_class},
    {2, "H", "target features", Binding::H, ClassRule::double_array, ShapeRule::target_grid,
     Omitted::impossible, false, 0.0, false, table_detail::none, table_detail::none, messages::H_class},
    {3, "Ha", "source features", Binding::Ha, ClassRule::double_array, ShapeRule::source_features,
     Omitted::impossible, false, 0.0, false, table_detail::none, messages::Ha_size, messages::Ha_class},
    {4, "Vx", "centre rows (0-based)", Binding::Vx, ClassRule::double_array, ShapeRule::target_plane,
     Omitted::impossible, false, 0.0, false, table_detail::none, messages::Vx_size, messages::Vx_class},
    {5, "Vy", "centre columns (0-based)", Binding::Vy, ClassRule::double_array, ShapeRule::target_plane,
     Omitted::refused, false, 0.0, false, messages::Vy_missing, messages::Vx_size, messages::Vy_class},
    {6, "T", "kernel width, positive", Binding::T, ClassRule::numeric_or_logical, ShapeRule::not_examined,
     Omitted::kept, true, load_time_T, false, table_detail::none, table_detail::none, messages::T_class},
    {7, "search_radius", "", Binding::search_radius, ClassRule::numeric_or_logical, ShapeRule::not_examined,
     Omitted::kept, true, load_time_search_radius, false, table_detail::none, table_detail::none,
     messages::search_radius_class},
    {8, "use_median", "", Binding::use_median, ClassRule::numeric_or_logical, ShapeRule::not_examined,
     Omitted::off, false, 0.0, false, table_detail::none, table_detail::none, messages::use_median_class},
    {9, "use_patchwise", "", Binding::use_patchwise, ClassRule::numeric_or_logical, ShapeRule::not_examined,
     Omitted::off, false, 0.0, false, table_detail::none, table_detail::none, messages::use_patchwise_class},
    {10, "mask_process", "", Binding::mask_process, ClassRule::double_or_logical_array, ShapeRule::target_mask,
     Omitted::absent, false, 0.0, false, table_detail::none, messages::mask_process_size,
     messages::mask_process_class},
    {11, "mask_copy", "", Binding::mask_copy, ClassRule::double_or_logical_array, ShapeRule::target_mask,
     Omitted::absent, false, 0.0, false, table_detail::none, messages::mask_copy_size, messages::mask_copy_class},
    {12, "exclude_self", "", Binding::exclude_self, ClassRule::numeric_or_logical, ShapeRule::not_examined,
     Omitted::off, false, 0.0, false, table_detail::none, table_detail::none, messages::exclude_self_class},
    {13, "Tm", "", Binding::Tm, ClassRule::double_array, ShapeRule::target_plane, Omitted::refused, false, 0.0,
     true, messages::Tm_missing, messages::Tm_size, messages::Tm_class},
};

inline constexpr int input_count = static_cast<int>(sizeof input_table / sizeof input_table[0]);

// Whether the module takes the input at all.
inline constexpr bool takes(const InputRule& rule, bool per_pixel_width) {
    return per_pixel_width || !rule.per_pixel_only;
}

// The most inputs a module takes: 12 with the scalar kernel width, 13 with
// the map.
inline constexpr int max_inputs(bool per_pixel_width) {
    int most = 0;
    for (const InputRule& rule : input_table)
        if (takes(rule, per_pixel_width) && rule.position > most) most = rule.position;
    return most;
}

// The checks of the call as a whole, before and after the inputs' own.
inline constexpr int required_inputs = 4;
inline constexpr int required_outputs = 3;

}  // namespace gateway
