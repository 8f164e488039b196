# The package that other projects find with find_package(beadcast CONFIG REQUIRED), installed by
# cmake --install with the program:
#   beadcast::toolkit   the keyword lookup (Nfunction), the index groups (Indexfilereader,
#                       TypeGroups) and the matrix (Matrix);
#   beadcast::convert   the converter Beadcast, whose write_a_plot_frame appends a frame to a
#                       trajectory, with the xdrfile it links (xdrfile_open, xdrfile_close).
# Static libraries in lib/, headers under include/beadcast with the include root they have here
# ("matrix/Matrix.h"), and beadcast-config.cmake in lib/cmake/beadcast.

include(CMakePackageConfigHelpers)

set(BEADCAST_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/beadcast)
set(BEADCAST_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/beadcast)

add_library(beadcast_toolkit INTERFACE)
target_link_libraries(beadcast_toolkit INTERFACE beadcast_util beadcast_index beadcast_matrix)
add_library(beadcast::toolkit ALIAS beadcast_toolkit)
add_library(beadcast::convert ALIAS beadcast_convert)

# Every library that the two link, each exported as beadcast::ROOM. Here a library's include root
# is src/; installed, it is include/beadcast. Their headers need C++17 in the user's code too.
set(_beadcast_exported beadcast_toolkit)
foreach(room frame os util inflate scene options convert index matrix)
  set_target_properties(beadcast_${room} PROPERTIES
    EXPORT_NAME ${room}
    INTERFACE_INCLUDE_DIRECTORIES
      "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>;$<INSTALL_INTERFACE:${BEADCAST_INSTALL_INCLUDEDIR}>")
  target_compile_features(beadcast_${room} INTERFACE cxx_std_17)
  # Code compiled for the sanitizers needs their run-time in every program that links it.
  if(BEADCAST_SANITIZE OR BEADCAST_FUZZ)
    target_link_options(beadcast_${room} INTERFACE "$<INSTALL_INTERFACE:-fsanitize=address,undefined>")
  endif()
  list(APPEND _beadcast_exported beadcast_${room})
endforeach()
set_target_properties(beadcast_toolkit PROPERTIES EXPORT_NAME toolkit)

# Our patched copy of xdrfile goes with the converter, under a name of its own beside any other
# libxdrfile; an installed libxdrfile (BEADCAST_SYSTEM_XDRFILE) is found again by the package.
if(TARGET xdrfile_static)
  set(_beadcast_xdrfile_includes
    "$<BUILD_INTERFACE:${XDRFILE_INCLUDE_DIR}>;$<INSTALL_INTERFACE:${BEADCAST_INSTALL_INCLUDEDIR}/xdrfile>")
  set_target_properties(xdrfile_static PROPERTIES
    EXPORT_NAME xdrfile
    OUTPUT_NAME beadcast_xdrfile
    INTERFACE_INCLUDE_DIRECTORIES "${_beadcast_xdrfile_includes}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_beadcast_xdrfile_includes}")
  list(APPEND _beadcast_exported xdrfile_static)
  install(FILES "${XDRFILE_INCLUDE_DIR}/xdrfile.h" "${XDRFILE_INCLUDE_DIR}/xdrfile_xtc.h"
    DESTINATION ${BEADCAST_INSTALL_INCLUDEDIR}/xdrfile)
endif()

install(TARGETS ${_beadcast_exported} EXPORT beadcast-targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT beadcast-targets NAMESPACE beadcast:: DESTINATION ${BEADCAST_INSTALL_CMAKEDIR})

# The headers of the two targets' interfaces, in their rooms.
foreach(header
    util/Nfunction.h index/Indexfilereader.h index/TypeGroups.h matrix/Matrix.h
    frame/BeadTypes.h frame/Frame.h convert/Beadcast.h convert/XtcFile.h)
  get_filename_component(_beadcast_room ${header} DIRECTORY)
  install(FILES src/${header} DESTINATION ${BEADCAST_INSTALL_INCLUDEDIR}/${_beadcast_room})
endforeach()

configure_package_config_file(cmake/beadcast-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/beadcast-config.cmake
  INSTALL_DESTINATION ${BEADCAST_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/beadcast-config-version.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/beadcast-config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/beadcast-config-version.cmake
    cmake/FindLibdeflate.cmake
    cmake/FindZstd.cmake
  DESTINATION ${BEADCAST_INSTALL_CMAKEDIR})
