#!/bin/bash
# A library's wide kernels must keep their instructions to themselves, so that the portable path
# runs on any processor of its kind:
# - code that a kernel's object and another object of the library both define (inline functions,
#   templates) is merged by the linker, which may keep the kernel's copy for every caller: no such
#   shared function may hold an instruction of the wide kernels in a kernel's object;
# - no other object may hold one at all, but in functions that say in their name that they are
#   compiled for them through a target attribute (NAME_avx2, NAME_avx512, as in our xdrfile).
# The instructions are those encoded with VEX or EVEX (AVX, AVX2, AVX-512, BMI1, BMI2) and POPCNT.
#   kernel_code_apart.sh KERNELS OBJECTS
# KERNELS: the kernels' source file names (WideKernel.cpp;WidestKernel.cpp), none for a library
# whose kernels are functions of its other objects; OBJECTS: the library's objects. CMake passes
# each as one list, separated by semicolons.
set -euo pipefail
export LC_ALL=C
IFS=';' read -r -a kernel_files <<<"$1"
IFS=';' read -r -a objects <<<"$2"
wide_instruction=$'\t''((v|k)[a-z0-9]+|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|popcnt|lzcnt) |%[yz]mm'

kernels=()
others=()
for object in "${objects[@]}"; do
    kernel=no
    for file in "${kernel_files[@]}"; do
        [ "$(basename "$object")" = "$file.o" ] && kernel=yes
    done
    if [ $kernel = yes ]; then kernels+=("$object"); else others+=("$object"); fi
done
[ ${#kernels[@]} -eq ${#kernel_files[@]} ] ||
    { echo "not every kernel (${kernel_files[*]}) among the objects: ${objects[*]}"; exit 1; }
[ ${#others[@]} -gt 0 ] || { echo "no object but the kernels' among: ${objects[*]}"; exit 1; }

# The functions of the objects that hold a wide instruction, one a line.
wide_functions() {
    objdump -d --no-show-raw-insn "$@" | awk -v wide="$wide_instruction" '
        /^[0-9a-f]+ <.*>:$/ { name = substr($2, 2, length($2) - 3); next }
        name != "" && $0 ~ wide { print name; name = "" }'
}
code_symbols() { nm --defined-only "$@" | awk '$2 ~ /^[TW]$/ { print $3 }' | sort -u; }

status=0
for object in "${others[@]}"; do
    for function in $(wide_functions "$object" | grep -Ev '_(avx2|avx512)([.]|$)' || true); do
        echo "a wide instruction outside the kernels, in $(basename "$object"): $(echo "$function" | c++filt)"
        status=1
    done
done
for kernel in "${kernels[@]}"; do
    rest=("${others[@]}")
    for object in "${kernels[@]}"; do
        [ "$object" = "$kernel" ] || rest+=("$object")
    done
    shared=$(comm -12 <(code_symbols "$kernel") <(code_symbols "${rest[@]}"))
    wide=$(wide_functions "$kernel" | sort -u)
    for symbol in $(comm -12 <(echo "$shared") <(echo "$wide")); do
        echo "shared with other code of the library, and compiled for the kernel in $(basename "$kernel"): $(echo "$symbol" | c++filt)"
        status=1
    done
    echo "$(basename "$kernel"): $(echo "$shared" | grep -c . || true) code symbols shared with the rest of the library"
done
echo "${#others[@]} other objects checked"
exit $status
