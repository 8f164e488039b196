# Finds libzstd, the zstd inflater that scenes kept compressed are read with: Debian's libzstd-dev
# installs its header and library in the system's folders, where CMake looks first.
# Defines the target Zstd::zstd.

include(FindPackageHandleStandardArgs)

find_path(ZSTD_INCLUDE_DIR zstd.h)
find_library(ZSTD_LIBRARY zstd)
# Where the build links archives (BEADCAST_LINK_ARCHIVES), the archive, which Debian's -dev package
# has beside the shared library.
if(BEADCAST_LINK_ARCHIVES)
  find_library(ZSTD_ARCHIVE libzstd.a)
  if(ZSTD_ARCHIVE)
    set(ZSTD_LIBRARY "${ZSTD_ARCHIVE}")
  endif()
endif()
find_package_handle_standard_args(Zstd REQUIRED_VARS ZSTD_LIBRARY ZSTD_INCLUDE_DIR)

if(Zstd_FOUND AND NOT TARGET Zstd::zstd)
  add_library(Zstd::zstd UNKNOWN IMPORTED)
  set_target_properties(Zstd::zstd PROPERTIES
    IMPORTED_LOCATION "${ZSTD_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${ZSTD_INCLUDE_DIR}")
endif()
mark_as_advanced(ZSTD_ARCHIVE ZSTD_INCLUDE_DIR ZSTD_LIBRARY)
