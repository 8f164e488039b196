#!/bin/bash
# The wide kernels' objects are compiled for processors with AVX2 or AVX-512. Code that one of them
# and another object of the scene library both define (inline functions, templates) is merged by
# the linker, which may keep the wide object's copy for every caller, and so run AVX2 or AVX-512
# instructions on the portable path. Fails when such a shared function holds a VEX- or
# EVEX-encoded instruction in a wide object.
#   wide_kernel_apart.sh OBJECT ...   (the objects of beadcast_scene, the wide kernels' among them;
#                                      CMake passes them as one list, separated by semicolons)
set -euo pipefail
IFS=';' read -r -a objects <<<"$*"
wide=()
for object in "${objects[@]}"; do
    case "$object" in
    WideKernel.cpp.o | */WideKernel.cpp.o | WidestKernel.cpp.o | */WidestKernel.cpp.o) wide+=("$object") ;;
    esac
done
[ ${#wide[@]} -eq 2 ] || { echo "not both wide kernels' objects among: ${objects[*]}"; exit 1; }

code_symbols() { nm --defined-only "$@" | awk '$2 ~ /^[TW]$/ { print $3 }' | sort -u; }
status=0
for kernel in "${wide[@]}"; do
    others=()
    for object in "${objects[@]}"; do
        [ "$object" = "$kernel" ] || others+=("$object")
    done
    shared=$(comm -12 <(code_symbols "$kernel") <(code_symbols "${others[@]}"))
    for symbol in $shared; do
        if objdump -d --no-show-raw-insn --disassemble="$symbol" "$kernel" | grep -Eq $'\t''(v|k)[a-z0-9]+ |%[yz]mm'; then
            echo "shared with other code of the library, and compiled for the wide kernel in $(basename "$kernel"): $(echo "$symbol" | c++filt)"
            status=1
        fi
    done
    echo "$(basename "$kernel"): $(echo "$shared" | grep -c . || true) code symbols shared with the rest of the library"
done
exit $status
