// SPDX-License-Identifier: BSD-3-Clause
// The entry point of the engine: picks the compiled copy of the kernels
// once per process and runs it.
#include "dispatch.hpp"

#include <cstdlib>
#include <cstring>

#include "filter.hpp"

namespace tessmere {

// The entry point of each copy (estimators.hpp), declared here without
// including that copy's headers, which this file is not compiled for.
namespace baseline {
template <KernelSource K>
void run_estimators(const FilterState& st, const RunOptions& options);
}
#ifdef TESSMERE_DISPATCH_AVX2
namespace avx2 {
template <KernelSource K>
void run_estimators(const FilterState& st, const RunOptions& options);
}
#endif

namespace {

bool processor_has_avx2() {
#if defined(TESSMERE_DISPATCH_AVX2) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

#ifdef TESSMERE_DISPATCH_AVX2
constexpr bool avx2_copy_built = true;
#else
constexpr bool avx2_copy_built = false;
#endif

}  // namespace

InstructionSet choose_instruction_set(const char* setting, bool processor_has_avx2, bool copy_built) {
    if (setting != nullptr && std::strcmp(setting, "baseline") == 0) return InstructionSet::baseline;
    return processor_has_avx2 && copy_built ? InstructionSet::avx2 : InstructionSet::baseline;
}

InstructionSet active_instruction_set() {
    static const InstructionSet chosen =
        choose_instruction_set(std::getenv("TESSMERE_CPU"), processor_has_avx2(), avx2_copy_built);
    return chosen;
}

const char* name_of(InstructionSet set) { return set == InstructionSet::avx2 ? "avx2" : "baseline"; }

template <KernelSource K>
void run_filter(const FilterState& st, const RunOptions& options) {
#ifdef TESSMERE_DISPATCH_AVX2
    if (active_instruction_set() == InstructionSet::avx2) return avx2::run_estimators<K>(st, options);
#endif
    baseline::run_estimators<K>(st, options);
}

template void run_filter<KernelSource::scalar>(const FilterState&, const RunOptions&);
template void run_filter<KernelSource::map>(const FilterState&, const RunOptions&);

}  // namespace tessmere
