// SPDX-License-Identifier: BSD-3-Clause
// Every error the modules raise: an identifier per sentence, so callers can
// catch a failure by identifier, and the sentence as the user sees it.
#pragma once

namespace gateway {

struct Message {
    const char* id;
    const char* text;
};

namespace messages {

// Argument count and shape.
inline constexpr Message input_count{"tessmere:inputCount", "4 input arguments required."};
inline constexpr Message output_count{"tessmere:outputCount", "3 output arguments required."};
inline constexpr Message dimensions{"tessmere:dimensions", "only 2D and 3D arrays supported."};
inline constexpr Message Ha_size{"tessmere:HaSize", "Ha should be of same size as Ma."};
inline constexpr Message Vx_size{"tessmere:VxSize", "Vx should be of same size as H."};
inline constexpr Message mask_process_size{"tessmere:maskProcessSize",
                                           "mask_process should be of same size as H."};
inline constexpr Message mask_copy_size{"tessmere:maskCopySize", "mask_copy should be of same size as H."};
// Vy is input 5: a call of 4 inputs has none to read.
inline constexpr Message Vy_missing{"tessmere:VyMissing", "5 input arguments required."};
inline constexpr Message Tm_missing{"tessmere:TmMissing", "13 input arguments required."};
inline constexpr Message Tm_size{"tessmere:TmSize", "Tm should be of same size as Ma."};
inline constexpr Message too_many_inputs{"tessmere:tooManyInputs", "Too many input arguments."};

// The engine indexes with 32-bit extents.
inline constexpr Message extent{"tessmere:extent", "array extents above 2147483647 not supported."};

// Class and content: the engine reads real doubles only.
inline constexpr Message Ma_class{"tessmere:MaClass", "Ma must be a real full double array."};
inline constexpr Message H_class{"tessmere:HClass", "H must be a real full double array."};
inline constexpr Message Ha_class{"tessmere:HaClass", "Ha must be a real full double array."};
inline constexpr Message Vx_class{"tessmere:VxClass", "Vx must be a real full double array."};
inline constexpr Message Vy_class{"tessmere:VyClass", "Vy must be a real full double array."};
inline constexpr Message Tm_class{"tessmere:TmClass", "Tm must be a real full double array."};
inline constexpr Message mask_process_class{"tessmere:maskProcessClass",
                                            "mask_process must be a real full double or logical array."};
inline constexpr Message mask_copy_class{"tessmere:maskCopyClass",
                                         "mask_copy must be a real full double or logical array."};
inline constexpr Message T_class{"tessmere:TClass", "T must be a real numeric or logical value."};
inline constexpr Message search_radius_class{"tessmere:searchRadiusClass",
                                             "search_radius must be a real numeric or logical value."};
inline constexpr Message use_median_class{"tessmere:useMedianClass",
                                          "use_median must be a real numeric or logical value."};
inline constexpr Message use_patchwise_class{"tessmere:usePatchwiseClass",
                                             "use_patchwise must be a real numeric or logical value."};
inline constexpr Message exclude_self_class{"tessmere:excludeSelfClass",
                                            "exclude_self must be a real numeric or logical value."};

// Failures while filtering.
inline constexpr Message out_of_memory{"tessmere:outOfMemory", "out of memory."};
inline constexpr Message internal{"tessmere:internal", "internal error while filtering."};
// Ctrl-C while filtering: the outputs are dropped.
inline constexpr Message interrupted{"tessmere:interrupted", "interrupted by the user."};

// All of the above, for the tables made from them: a message missing here is
// missing from the tests' table of sentences.
inline constexpr const Message* every_message[] = {
    &input_count, &output_count, &dimensions, &Ha_size, &Vx_size, &mask_process_size, &mask_copy_size,
    &Vy_missing, &Tm_missing, &Tm_size, &too_many_inputs, &extent, &Ma_class, &H_class, &Ha_class,
    &Vx_class, &Vy_class, &Tm_class, &mask_process_class, &mask_copy_class, &T_class, &search_radius_class,
    &use_median_class, &use_patchwise_class, &exclude_self_class, &out_of_memory, &internal, &interrupted};

}  // namespace messages
}  // namespace gateway
