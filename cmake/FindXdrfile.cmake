# Finds the xdrfile library that writes the .xtc trajectory.
# An installed libxdrfile wins; otherwise a static library is built from the C sources that
# Debian's python3-mdanalysis installs, since xdrfile has no Debian package of its own.
# Defines the target Xdrfile::xdrfile and, where the library has xdr_tell and xdr_seek,
# XDRFILE_HAS_XDR_TELL.

include(CheckSymbolExists)
include(FindPackageHandleStandardArgs)

find_path(XDRFILE_INCLUDE_DIR xdrfile_xtc.h PATH_SUFFIXES xdrfile)
find_library(XDRFILE_LIBRARY xdrfile)

set(XDRFILE_MDANALYSIS_DIR "/usr/lib/python3/dist-packages/MDAnalysis/lib/formats"
    CACHE PATH "Folder with MDAnalysis' copy of the xdrfile sources (include/, src/)")

if(XDRFILE_INCLUDE_DIR AND XDRFILE_LIBRARY)
  set(Xdrfile_SOURCE "installed ${XDRFILE_LIBRARY}")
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
elseif(EXISTS "${XDRFILE_MDANALYSIS_DIR}/src/xdrfile.c")
  set(Xdrfile_SOURCE "built from ${XDRFILE_MDANALYSIS_DIR}")
  set(XDRFILE_INCLUDE_DIR "${XDRFILE_MDANALYSIS_DIR}/include")
  set(XDRFILE_LIBRARY xdrfile_static)
  add_library(xdrfile_static STATIC
    "${XDRFILE_MDANALYSIS_DIR}/src/xdrfile.c"
    "${XDRFILE_MDANALYSIS_DIR}/src/xdrfile_xtc.c")
  target_include_directories(xdrfile_static SYSTEM PUBLIC "${XDRFILE_INCLUDE_DIR}")
  # Large-file offsets so that xdr_tell stays right past 2 GiB; the library's own define comes too late.
  target_compile_definitions(xdrfile_static PRIVATE HAVE_STDINT_H _FILE_OFFSET_BITS=64)
  target_compile_options(xdrfile_static PRIVATE -w)
  set_target_properties(xdrfile_static PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(xdrfile_static PUBLIC m)
  add_library(Xdrfile::xdrfile ALIAS xdrfile_static)
  file(READ "${XDRFILE_INCLUDE_DIR}/xdrfile.h" _xdrfile_header)
  string(FIND "${_xdrfile_header}" "xdr_tell" _xdr_tell_at)
  string(FIND "${_xdrfile_header}" "xdr_seek" _xdr_seek_at)
  if(NOT _xdr_tell_at EQUAL -1 AND NOT _xdr_seek_at EQUAL -1)
    set(XDRFILE_HAS_XDR_TELL TRUE)
  endif()
endif()

find_package_handle_standard_args(Xdrfile
  REQUIRED_VARS XDRFILE_INCLUDE_DIR XDRFILE_LIBRARY
  REASON_FAILURE_MESSAGE "install libxdrfile, or Debian's python3-mdanalysis for its xdrfile sources")
if(Xdrfile_FOUND)
  message(STATUS "xdrfile: ${Xdrfile_SOURCE}")
endif()
