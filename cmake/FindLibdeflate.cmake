# Finds libdeflate, the gzip inflater that scenes kept compressed are read with: Debian's
# libdeflate-dev installs its header and library in the system's folders, where CMake looks first.
# Defines the target Libdeflate::libdeflate.

include(FindPackageHandleStandardArgs)

find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h)
find_library(LIBDEFLATE_LIBRARY deflate)
# Where the build links archives (BEADCAST_LINK_ARCHIVES), the archive, which Debian's -dev package
# has beside the shared library.
if(BEADCAST_LINK_ARCHIVES)
  find_library(LIBDEFLATE_ARCHIVE libdeflate.a)
  if(LIBDEFLATE_ARCHIVE)
    set(LIBDEFLATE_LIBRARY "${LIBDEFLATE_ARCHIVE}")
  endif()
endif()
find_package_handle_standard_args(Libdeflate REQUIRED_VARS LIBDEFLATE_LIBRARY LIBDEFLATE_INCLUDE_DIR)

if(Libdeflate_FOUND AND NOT TARGET Libdeflate::libdeflate)
  add_library(Libdeflate::libdeflate UNKNOWN IMPORTED)
  set_target_properties(Libdeflate::libdeflate PROPERTIES
    IMPORTED_LOCATION "${LIBDEFLATE_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${LIBDEFLATE_INCLUDE_DIR}")
endif()
mark_as_advanced(LIBDEFLATE_ARCHIVE LIBDEFLATE_INCLUDE_DIR LIBDEFLATE_LIBRARY)
