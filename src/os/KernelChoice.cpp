#include "os/KernelChoice.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace beadcast {

namespace {

// What the kernels use, as this processor has it. The wide kernels are built only for x86-64 with
// GCC or Clang (BEADCAST_WIDE_KERNELS); elsewhere the processor runs the portable ones alone. The
// compiler's checks of AVX and AVX-512 include the operating system's keeping of their registers.
struct Processor {
    bool wide = false;          // AVX2, BMI1, BMI2, POPCNT and FMA
    bool widest = false;        // and AVX-512 F, BW, DQ and VL
    bool widest_bytes = false;  // and AVX-512 VBMI2, which the widest record scanner also uses
};

Processor probe()
{
    Processor processor;
#if defined(BEADCAST_WIDE_KERNELS)
    __builtin_cpu_init();
    processor.wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                     __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                     __builtin_cpu_supports("fma");
    processor.widest = processor.wide && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                       __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    processor.widest_bytes = processor.widest && __builtin_cpu_supports("avx512vbmi2");
#endif
    return processor;
}

const Processor& processor()
{
    static const Processor probed = probe();
    return probed;
}

Kernel widest_run()
{
    return processor().widest ? Kernel::Widest : processor().wide ? Kernel::Wide : Kernel::Portable;
}

// What a kernel needs of the processor, in the words of the refusal.
const char* needs(Kernel kernel)
{
    return kernel == Kernel::Widest ? "AVX-512 F, BW, DQ and VL" : "AVX2, BMI1, BMI2, POPCNT and FMA";
}

struct RunChoice {
    KernelChoice choice;
    Kernel of[std::size(all_kernel_families)]; // by KernelFamily
};

const RunChoice& run_choice()
{
    static const RunChoice made = [] {
        RunChoice run{KernelChoice::from(std::getenv("BEADCAST_KERNEL"), widest_run()), {}};
        for (const KernelFamily family : all_kernel_families) {
            Kernel kernel = run.choice.kernel;
            while (!runs(family, kernel))
                kernel = kernel == Kernel::Widest ? Kernel::Wide : Kernel::Portable;
            run.of[static_cast<int>(family)] = kernel;
        }
        return run;
    }();
    return made;
}

} // namespace

const char* kernel_name(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Wide:
        return "wide";
    case Kernel::Widest:
        return "widest";
    case Kernel::Portable:
        break;
    }
    return "portable";
}

bool runs(KernelFamily family, Kernel kernel)
{
    switch (kernel) {
    case Kernel::Portable:
        return true;
    case Kernel::Wide:
        return processor().wide;
    case Kernel::Widest:
        return family == KernelFamily::Scanner ? processor().widest_bytes : processor().widest;
    }
    return false;
}

Kernel chosen_kernel(KernelFamily family)
{
    return run_choice().of[static_cast<int>(family)];
}

const std::string& kernel_refusal()
{
    return run_choice().choice.refusal;
}

KernelChoice KernelChoice::from(const char* asked, Kernel widest)
{
    if (!asked || !*asked)
        return {widest, ""};
    for (const Kernel kernel : all_kernels) {
        if (std::strcmp(asked, kernel_name(kernel)) != 0)
            continue;
        if (kernel <= widest)
            return {kernel, ""};
        std::string runnable = "portable";
        if (widest == Kernel::Wide)
            runnable += " and wide";
        return {widest, "Error: BEADCAST_KERNEL is \"" + std::string(asked) +
                            "\", a kernel this processor cannot run (it runs " + runnable + "; " + asked + " needs " +
                            needs(kernel) + ")"};
    }
    return {widest, "Error: BEADCAST_KERNEL is \"" + std::string(asked) + "\", not a kernel (portable, wide or widest)"};
}

} // namespace beadcast
