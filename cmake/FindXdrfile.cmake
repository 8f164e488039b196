# Finds the xdrfile library that writes the .xtc trajectory.
# By default it is built from the C sources that Debian's python3-mdanalysis installs (xdrfile has
# no Debian package of its own), with every patch of ours in patches/xdrfile/ applied: a patch that
# does not apply stops the configuration. -DBEADCAST_SYSTEM_XDRFILE=ON links an installed
# libxdrfile instead, as it is, without our patches.
# Defines the target Xdrfile::xdrfile and, where the library has xdr_tell and xdr_seek,
# XDRFILE_HAS_XDR_TELL; XDRFILE_HAS_COMPRESSION_LOOPS where it is our patched copy, whose
# xdrfile_compression_loops chooses the compressor's loops.
#
# Built from the sources, Xdrfile::xdrfile is a copy in the build folder with our patches applied,
# in order, and Xdrfile::unpatched is the same sources as they are, for the differential fuzz
# target and the benchmark's second floor. Its public names carry the prefix xdrfile_unpatched_ (a
# header of defines, forced on the library and its users), so that one program can link both.

include(CheckSymbolExists)
include(FindPackageHandleStandardArgs)

option(BEADCAST_SYSTEM_XDRFILE
  "Link an installed libxdrfile as it is, without the patches in patches/xdrfile (no fix for atoms far apart, the original compressor's speed)"
  OFF)
set(XDRFILE_MDANALYSIS_DIR "/usr/lib/python3/dist-packages/MDAnalysis/lib/formats"
    CACHE PATH "Folder with MDAnalysis' copy of the xdrfile sources (include/, src/)")

if(BEADCAST_SYSTEM_XDRFILE)
  find_path(XDRFILE_INCLUDE_DIR xdrfile_xtc.h PATH_SUFFIXES xdrfile)
  find_library(XDRFILE_LIBRARY xdrfile)
  set(Xdrfile_SOURCE "installed ${XDRFILE_LIBRARY}, used as it is, without patches/xdrfile (BEADCAST_SYSTEM_XDRFILE)")
  set(_xdrfile_failure "BEADCAST_SYSTEM_XDRFILE is ON, but no installed libxdrfile (xdrfile_xtc.h and the library) was found")
  if(XDRFILE_INCLUDE_DIR AND XDRFILE_LIBRARY)
    add_library(Xdrfile::xdrfile UNKNOWN IMPORTED)
    set_target_properties(Xdrfile::xdrfile PROPERTIES
      IMPORTED_LOCATION "${XDRFILE_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${XDRFILE_INCLUDE_DIR}")
    set(CMAKE_REQUIRED_INCLUDES "${XDRFILE_INCLUDE_DIR}")
    set(CMAKE_REQUIRED_LIBRARIES "${XDRFILE_LIBRARY}")
    check_symbol_exists(xdr_tell "xdrfile.h" XDRFILE_HAS_TELL)
    check_symbol_exists(xdr_seek "xdrfile.h" XDRFILE_HAS_SEEK)
    if(XDRFILE_HAS_TELL AND XDRFILE_HAS_SEEK)
      set(XDRFILE_HAS_XDR_TELL TRUE)
    endif()
    unset(CMAKE_REQUIRED_INCLUDES)
    unset(CMAKE_REQUIRED_LIBRARIES)
  endif()
elseif(NOT EXISTS "${XDRFILE_MDANALYSIS_DIR}/src/xdrfile.c")
  set(_xdrfile_failure "no xdrfile sources in ${XDRFILE_MDANALYSIS_DIR} (Debian's python3-mdanalysis installs them; or set XDRFILE_MDANALYSIS_DIR, or -DBEADCAST_SYSTEM_XDRFILE=ON for an installed libxdrfile without our patches)")
else()
  set(XDRFILE_INCLUDE_DIR "${XDRFILE_MDANALYSIS_DIR}/include")
  set(XDRFILE_LIBRARY xdrfile_static)
  set(XDRFILE_PATCHES
    "${CMAKE_CURRENT_LIST_DIR}/../patches/xdrfile/0001-size-table-end.patch"
    "${CMAKE_CURRENT_LIST_DIR}/../patches/xdrfile/0002-bit-writer-64-bits.patch"
    "${CMAKE_CURRENT_LIST_DIR}/../patches/xdrfile/0003-compression-loops.patch"
    "${CMAKE_CURRENT_LIST_DIR}/../patches/xdrfile/0004-compression-loops-wide.patch")
  # OFF builds the program with xdrfile as its sources come, to compare outputs; the tests of
  # the patches' fixes then fail.
  option(XDRFILE_APPLY_PATCHES "Apply patches/xdrfile to the xdrfile that the program links" ON)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${XDRFILE_PATCHES} "${XDRFILE_MDANALYSIS_DIR}/src/xdrfile.c")

  # The patches are applied to a fresh copy at every configuration; the copy that is compiled is
  # only rewritten when its text changes, so that a new configuration rebuilds nothing.
  set(_xdrfile_stage "${CMAKE_BINARY_DIR}/xdrfile/stage")
  file(REMOVE_RECURSE "${_xdrfile_stage}")
  file(COPY "${XDRFILE_MDANALYSIS_DIR}/src/xdrfile.c" DESTINATION "${_xdrfile_stage}/src")
  if(XDRFILE_APPLY_PATCHES)
    find_program(XDRFILE_PATCH_PROGRAM patch)
    if(NOT XDRFILE_PATCH_PROGRAM)
      message(FATAL_ERROR "xdrfile: no patch program found to apply patches/xdrfile (Debian package patch)")
    endif()
    foreach(_xdrfile_patch IN LISTS XDRFILE_PATCHES)
      execute_process(
        COMMAND "${XDRFILE_PATCH_PROGRAM}" -p1 --forward --batch --silent -i "${_xdrfile_patch}"
        WORKING_DIRECTORY "${_xdrfile_stage}"
        RESULT_VARIABLE _xdrfile_patch_status OUTPUT_VARIABLE _xdrfile_patch_output ERROR_VARIABLE _xdrfile_patch_output)
      if(NOT _xdrfile_patch_status EQUAL 0)
        get_filename_component(_xdrfile_patch_name "${_xdrfile_patch}" NAME)
        string(STRIP "${_xdrfile_patch_output}" _xdrfile_patch_output)
        file(REMOVE_RECURSE "${_xdrfile_stage}")
        message(FATAL_ERROR
          "xdrfile: the patch patches/xdrfile/${_xdrfile_patch_name} does not apply to "
          "${XDRFILE_MDANALYSIS_DIR}/src/xdrfile.c:\n${_xdrfile_patch_output}\n"
          "The program is not built with an xdrfile that lacks it. Mend the patch for these sources, "
          "or configure with -DBEADCAST_SYSTEM_XDRFILE=ON to link an installed libxdrfile without our patches.")
      endif()
    endforeach()
    set(_xdrfile_c "${CMAKE_BINARY_DIR}/xdrfile/patched/src/xdrfile.c")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/xdrfile/patched/src")
    file(COPY_FILE "${_xdrfile_stage}/src/xdrfile.c" "${_xdrfile_c}" ONLY_IF_DIFFERENT)
    set(Xdrfile_SOURCE "built from ${XDRFILE_MDANALYSIS_DIR} with patches/xdrfile applied")
    set(XDRFILE_HAS_COMPRESSION_LOOPS TRUE)
  else()
    set(_xdrfile_c "${XDRFILE_MDANALYSIS_DIR}/src/xdrfile.c")
    set(Xdrfile_SOURCE "built unpatched from ${XDRFILE_MDANALYSIS_DIR} (XDRFILE_APPLY_PATCHES is OFF)")
  endif()
  file(REMOVE_RECURSE "${_xdrfile_stage}")

  # Every name that xdrfile.c and xdrfile_xtc.c define outside themselves.
  set(_xdrfile_names
    exdr_message xdrfile_open xdrfile_close xdr_tell xdr_seek
    xdrfile_read_char xdrfile_write_char xdrfile_read_uchar xdrfile_write_uchar
    xdrfile_read_short xdrfile_write_short xdrfile_read_ushort xdrfile_write_ushort
    xdrfile_read_int xdrfile_write_int xdrfile_read_uint xdrfile_write_uint
    xdrfile_read_float xdrfile_write_float xdrfile_read_double xdrfile_write_double
    xdrfile_read_string xdrfile_write_string xdrfile_read_opaque xdrfile_write_opaque
    xdrfile_compress_coord_float xdrfile_decompress_coord_float
    xdrfile_compress_coord_double xdrfile_decompress_coord_double
    xdropen_ xdrclose_ xdrrchar_ xdrwchar_ xdrruchar_ xdrwuchar_ xdrrshort_ xdrwshort_
    xdrrushort_ xdrwushort_ xdrrint_ xdrwint_ xdrruint_ xdrwuint_ xdrrsingle_ xdrwsingle_
    xdrrdouble_ xdrwdouble_ xdrrstring_ xdrwstring_ xdrropaque_ xdrwopaque_
    xdrccs_ xdrdcs_ xdrccd_ xddcd_
    read_xtc_natoms read_xtc write_xtc xtc_header)
  set(_xdrfile_renames "/* xdrfile's public names in the unpatched copy (generated by FindXdrfile.cmake) */\n")
  foreach(_xdrfile_name IN LISTS _xdrfile_names)
    string(APPEND _xdrfile_renames "#define ${_xdrfile_name} xdrfile_unpatched_${_xdrfile_name}\n")
  endforeach()
  set(XDRFILE_UNPATCHED_NAMES "${CMAKE_BINARY_DIR}/xdrfile/xdrfile_unpatched_names.h")
  file(CONFIGURE OUTPUT "${XDRFILE_UNPATCHED_NAMES}" CONTENT "${_xdrfile_renames}")

  # xdrfile_add_library(TARGET XDRFILE_C): the library from this xdrfile.c and Debian's xdrfile_xtc.c.
  function(xdrfile_add_library target source)
    add_library(${target} STATIC "${source}" "${XDRFILE_MDANALYSIS_DIR}/src/xdrfile_xtc.c")
    target_include_directories(${target} SYSTEM PUBLIC "${XDRFILE_INCLUDE_DIR}")
    # Large-file offsets so that xdr_tell stays right past 2 GiB; the library's own define comes too late.
    target_compile_definitions(${target} PRIVATE HAVE_STDINT_H _FILE_OFFSET_BITS=64)
    target_compile_options(${target} PRIVATE -w)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${target} PUBLIC m)
  endfunction()
  xdrfile_add_library(xdrfile_static "${_xdrfile_c}")
  add_library(Xdrfile::xdrfile ALIAS xdrfile_static)
  xdrfile_add_library(xdrfile_unpatched "${XDRFILE_MDANALYSIS_DIR}/src/xdrfile.c")
  target_compile_options(xdrfile_unpatched PUBLIC "SHELL:-include ${XDRFILE_UNPATCHED_NAMES}")
  add_library(Xdrfile::unpatched ALIAS xdrfile_unpatched)

  file(READ "${XDRFILE_INCLUDE_DIR}/xdrfile.h" _xdrfile_header)
  string(FIND "${_xdrfile_header}" "xdr_tell" _xdr_tell_at)
  string(FIND "${_xdrfile_header}" "xdr_seek" _xdr_seek_at)
  if(NOT _xdr_tell_at EQUAL -1 AND NOT _xdr_seek_at EQUAL -1)
    set(XDRFILE_HAS_XDR_TELL TRUE)
  endif()
endif()

find_package_handle_standard_args(Xdrfile
  REQUIRED_VARS XDRFILE_INCLUDE_DIR XDRFILE_LIBRARY
  REASON_FAILURE_MESSAGE "${_xdrfile_failure}")
if(Xdrfile_FOUND)
  message(STATUS "xdrfile: ${Xdrfile_SOURCE}")
  if(TARGET xdrfile_unpatched)
    message(STATUS "xdrfile: and unpatched, as Xdrfile::unpatched, for the differential check and the floor")
  endif()
endif()
