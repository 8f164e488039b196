/*
 * Checks how a kernel is picked from BEADCAST_KERNEL and from what the processor runs. The first
 * test hands both to KernelChoice::from as plain arguments, so its table gives the same results on
 * any machine. The second goes through the environment and the process-wide functions, with
 * widest_up_to giving the kernel expected for each family, so what it covers depends on the
 * processor.
 */
#include "os/KernelChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using beadcast::Kernel;
using beadcast::KernelChoice;

// An empty value counts as unset, and names must match exactly, case and blanks included. Every
// refusal still comes with a usable kernel, the processor's widest: "widest" asked where Wide is
// the limit gives Wide and a message.
TEST(KernelChoice, TakesTheKernelNamedOrSaysWhyNot)
{
    // Begins with the quote that closes the asked text, which each row puts before it unchanged,
    // as in "wide " with its blank.
    const std::string unknown = "\", not a kernel (portable, wide or widest)";
    const struct {
        const char* asked; // BEADCAST_KERNEL, nullptr where unset
        Kernel widest;     // the processor's
        Kernel kernel;
        std::string refusal;
    } cases[] = {
        {nullptr, Kernel::Widest, Kernel::Widest, ""},
        {nullptr, Kernel::Portable, Kernel::Portable, ""},
        {"", Kernel::Wide, Kernel::Wide, ""},
        {"portable", Kernel::Widest, Kernel::Portable, ""},
        {"portable", Kernel::Portable, Kernel::Portable, ""},
        {"wide", Kernel::Widest, Kernel::Wide, ""},
        {"wide", Kernel::Wide, Kernel::Wide, ""},
        {"widest", Kernel::Widest, Kernel::Widest, ""},
        {"widest", Kernel::Wide, Kernel::Wide,
         "Error: BEADCAST_KERNEL is \"widest\", a kernel this processor cannot run (it runs portable and wide; "
         "widest needs AVX-512 F, BW, DQ and VL)"},
        {"widest", Kernel::Portable, Kernel::Portable,
         "Error: BEADCAST_KERNEL is \"widest\", a kernel this processor cannot run (it runs portable; "
         "widest needs AVX-512 F, BW, DQ and VL)"},
        {"wide", Kernel::Portable, Kernel::Portable,
         "Error: BEADCAST_KERNEL is \"wide\", a kernel this processor cannot run (it runs portable; "
         "wide needs AVX2, BMI1, BMI2, POPCNT and FMA)"},
        {"avx2", Kernel::Widest, Kernel::Widest, "Error: BEADCAST_KERNEL is \"avx2" + unknown},
        {"Portable", Kernel::Widest, Kernel::Widest, "Error: BEADCAST_KERNEL is \"Portable" + unknown},
        {"wide ", Kernel::Widest, Kernel::Widest, "Error: BEADCAST_KERNEL is \"wide " + unknown},
        {"wid", Kernel::Wide, Kernel::Wide, "Error: BEADCAST_KERNEL is \"wid" + unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.asked ? c.asked : "(unset)") + " on a processor whose widest is " +
                     beadcast::kernel_name(c.widest));
        const KernelChoice choice = KernelChoice::from(c.asked, c.widest);
        EXPECT_EQ(choice.kernel, c.kernel);
        EXPECT_EQ(choice.refusal, c.refusal);
    }
}

// The widest kernel of the family that the processor runs, up to `most`.
Kernel widest_up_to(beadcast::KernelFamily family, Kernel most)
{
    // The last match wins, so all_kernels must run from narrow to wide, in the order the
    // enumerators compare.
    Kernel widest = Kernel::Portable;
    for (const Kernel kernel : beadcast::all_kernels)
        if (kernel <= most && beadcast::runs(family, kernel))
            widest = kernel;
    return widest;
}

// BEADCAST_KERNEL holds for every family, for the whole process: each run is a process of its own
// (the death test's), which reads the variable as a run does.
TEST(KernelChoice, TheKernelNamedHoldsForEveryFamily)
{
    // This style starts the test program afresh for each EXPECT_EXIT instead of only forking, so
    // no choice already made here is inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Kernel asked : beadcast::all_kernels) {
        // The child expects an empty refusal, so a kernel that cannot run here is left out.
        if (!beadcast::runs(beadcast::KernelFamily::Floats, asked))
            continue;
        SCOPED_TRACE(beadcast::kernel_name(asked));
        ::setenv("BEADCAST_KERNEL", beadcast::kernel_name(asked), 1);
        // The exit code carries the result, because a failed EXPECT in the child would not count
        // in the parent.
        EXPECT_EXIT(
            {
                bool held = beadcast::kernel_refusal().empty();
                for (const beadcast::KernelFamily family : beadcast::all_kernel_families)
                    held &= beadcast::chosen_kernel(family) == widest_up_to(family, asked);
                std::exit(held ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    ::setenv("BEADCAST_KERNEL", "avx9", 1);
    // An unknown name must leave a refusal and still give each family its widest kernel.
    EXPECT_EXIT(
        {
            bool held = !beadcast::kernel_refusal().empty();
            for (const beadcast::KernelFamily family : beadcast::all_kernel_families)
                held &= beadcast::chosen_kernel(family) == widest_up_to(family, Kernel::Widest);
            std::exit(held ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv("BEADCAST_KERNEL");
}

} // namespace
