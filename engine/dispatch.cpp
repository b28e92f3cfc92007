// SPDX-License-Identifier: BSD-3-Clause
// The entry point of the engine: picks the compiled variant of the kernels and
// the exponential once per process and runs them.
#include "dispatch.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "exp_check.hpp"
#include "filter.hpp"

namespace tessmere {

// What each variant offers the entry point (estimators.hpp, batched_exp.hpp),
// declared here without including that variant's headers, which this file is
// not compiled for.
TESSMERE_DECLARE_IN_VARIANTS(
    template <KernelSource K>
    void run_estimators(const FilterJob& job, const RunOptions& options, bool batched_exp);
    void exp_run(const double* x, double* out, int64_t count, bool batched);
)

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
constexpr bool avx2_variant_built = true;
#else
constexpr bool avx2_variant_built = false;
#endif

struct Choice {
    InstructionSet set;
    bool batched_exp;
};

const Choice& choice() {
    static const Choice chosen = [] {
        Choice c{choose_instruction_set(std::getenv("TESSMERE_CPU"), processor_has_avx2(), avx2_variant_built), false};
        const char* exp_setting = std::getenv("TESSMERE_EXP");
        if (exp_setting == nullptr || std::strcmp(exp_setting, "scalar") != 0) {
            // The baseline variant has no lanes for exp.
#ifdef TESSMERE_DISPATCH_AVX2
            if (c.set == InstructionSet::avx2) c.batched_exp = exp_lanes_agree(avx2::exp_run);
#endif
        }
        return c;
    }();
    return chosen;
}

}  // namespace

InstructionSet choose_instruction_set(const char* setting, bool processor_has_avx2, bool variant_built) {
    if (setting != nullptr && std::strcmp(setting, "baseline") == 0) return InstructionSet::baseline;
    return processor_has_avx2 && variant_built ? InstructionSet::avx2 : InstructionSet::baseline;
}

InstructionSet active_instruction_set() { return choice().set; }

bool batched_exp_active() { return choice().batched_exp; }

const char* name_of(InstructionSet set) { return set == InstructionSet::avx2 ? "avx2" : "baseline"; }

void exp_through_lanes(const double* x, double* out, int64_t count) {
#ifdef TESSMERE_DISPATCH_AVX2
    if (processor_has_avx2()) return avx2::exp_run(x, out, count, true);
#endif
    for (int64_t t = 0; t < count; ++t) out[t] = std::exp(x[t]);
}

template <KernelSource K>
void run_filter(const FilterJob& job, const RunOptions& options) {
    const Choice& c = choice();
#ifdef TESSMERE_DISPATCH_AVX2
    if (c.set == InstructionSet::avx2) return avx2::run_estimators<K>(job, options, c.batched_exp);
#endif
    baseline::run_estimators<K>(job, options, c.batched_exp);
}

template void run_filter<KernelSource::scalar>(const FilterJob&, const RunOptions&);
template void run_filter<KernelSource::map>(const FilterJob&, const RunOptions&);

}  // namespace tessmere
