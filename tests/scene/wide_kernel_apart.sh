#!/bin/bash
# The wide kernel's object is compiled for processors with AVX2. Code that it and another object
# of the scene library both define (inline functions, templates) is merged by the linker, which may
# keep the wide object's copy for every caller, and so run AVX2 instructions on the portable path.
# Fails when such a shared function holds a VEX-encoded instruction in the wide object.
#   wide_kernel_apart.sh OBJECT ...   (the objects of beadcast_scene, the wide kernel's among them;
#                                      CMake passes them as one list, separated by semicolons)
set -euo pipefail
IFS=';' read -r -a objects <<<"$*"
wide="" others=()
for object in "${objects[@]}"; do
    case "$object" in
    WideKernel.cpp.o | */WideKernel.cpp.o) wide=$object ;;
    *) others+=("$object") ;;
    esac
done
[ -n "$wide" ] || { echo "no WideKernel object among: ${objects[*]}"; exit 1; }

code_symbols() { nm --defined-only "$@" | awk '$2 ~ /^[TW]$/ { print $3 }' | sort -u; }
shared=$(comm -12 <(code_symbols "$wide") <(code_symbols "${others[@]}"))
status=0
for symbol in $shared; do
    if objdump -d --no-show-raw-insn --disassemble="$symbol" "$wide" | grep -Eq $'\t''v[a-z0-9]+ |%ymm'; then
        echo "shared with the portable code, and compiled for AVX2 in the wide kernel: $(echo "$symbol" | c++filt)"
        status=1
    fi
done
echo "$(echo "$shared" | grep -c . || true) code symbols shared between the wide kernel and the rest of the library"
exit $status
