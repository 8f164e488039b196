# The wide kernels of the fast paths: built for x86-64 with GCC or Clang (BEADCAST_WIDE_KERNELS),
# each in files of its own compiled for its instructions, taken at run time only where the
# processor has them (src/os/KernelChoice.cpp). Everything else is compiled for any processor of
# its kind. Elsewhere, or with the option OFF, every fast path has its portable kernel alone.
option(BEADCAST_WIDE_KERNELS "Build the wide kernels of the fast paths (x86-64 with GCC or Clang)" ON)
if(BEADCAST_WIDE_KERNELS AND NOT (CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"
   AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"))
  set(BEADCAST_WIDE_KERNELS OFF)
endif()

# What the wide and the widest kernels are compiled for: what KernelChoice.cpp asks of the
# processor before it takes them. No multiply and add is fused but where the code asks for it, so
# that every kernel's arithmetic is exactly that of the portable one.
set(BEADCAST_WIDE_OPTIONS -mavx2 -mbmi -mbmi2 -mpopcnt -mfma -ffp-contract=off)
set(BEADCAST_WIDEST_OPTIONS ${BEADCAST_WIDE_OPTIONS} -mavx512f -mavx512bw -mavx512dq -mavx512vl)

# beadcast_kernel_sources(TARGET WIDE FILE... WIDEST FILE... [WIDEST_ALSO OPTION...]): adds the
# target's wide and widest kernels, compiled for their instructions (the widest ones also for
# WIDEST_ALSO), where the wide kernels are built, and has the test suite check that their code stays
# their own (tests/kernel_code_apart.sh).
function(beadcast_kernel_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "WIDE;WIDEST;WIDEST_ALSO")
  if(NOT BEADCAST_WIDE_KERNELS)
    return()
  endif()
  target_sources(${target} PRIVATE ${arg_WIDE} ${arg_WIDEST})
  set_source_files_properties(${arg_WIDE} PROPERTIES COMPILE_OPTIONS "${BEADCAST_WIDE_OPTIONS}")
  set_source_files_properties(${arg_WIDEST} PROPERTIES COMPILE_OPTIONS "${BEADCAST_WIDEST_OPTIONS};${arg_WIDEST_ALSO}")
  set(objects "")
  foreach(file IN LISTS arg_WIDE arg_WIDEST)
    get_filename_component(name "${file}" NAME)
    list(APPEND objects "${name}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY BEADCAST_KERNEL_LIBRARIES ${target})
  set_property(GLOBAL PROPERTY BEADCAST_KERNEL_FILES_${target} ${objects})
endfunction()
