// SPDX-License-Identifier: BSD-3-Clause
// The engine's kernels are compiled once per instruction set (the x86-64
// baseline, and AVX2 where the compiler targets x86), each variant in its own
// namespace inside tessmere, named by TESSMERE_ISA. Every inline function
// and template of the kernels then exists once per variant, so code compiled
// for one instruction set never runs in the other: which variant a call runs
// is chosen once, by the processor (dispatch.cpp). The namespace is inline:
// code compiled for the baseline names the baseline variant as tessmere::...
#pragma once

#ifndef TESSMERE_ISA
#define TESSMERE_ISA baseline
#endif
