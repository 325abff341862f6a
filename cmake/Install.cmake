# What `cmake --install` puts under the prefix: the shared library with its version links, the
# public header, a pkg-config file and a CMake package. Everything else in the build (static and
# object libraries, simulator, tests, benchmarks, fuzzers) stays in the build tree.
include(CMakePackageConfigHelpers)

set(ZT_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ztbertmgr)
set_target_properties(ztbertmgr PROPERTIES PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/include/BertAcquisitionManagerLib.h)

install(TARGETS ztbertmgr EXPORT ztbertmgrTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT ztbertmgrTargets
  NAMESPACE ztbertmgr::
  DESTINATION ${ZT_PACKAGE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ztbertmgrConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ztbertmgrConfig.cmake
  INSTALL_DESTINATION ${ZT_PACKAGE_DIR})
# A new major version is a new SONAME: a host asking for 1.x must not get 2.x.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ztbertmgrConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ztbertmgrConfig.cmake
  ${PROJECT_BINARY_DIR}/ztbertmgrConfigVersion.cmake
  DESTINATION ${ZT_PACKAGE_DIR})

# The pkg-config file finds the prefix from its own place, so an installation stays usable when
# `cmake --install --prefix` or a packager moves it.
set(ZT_PC_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ZT_PC_PREFIX ${ZT_PC_DIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ZT_PC_PREFIX "${ZT_PC_PREFIX}")
file(RELATIVE_PATH ZT_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH ZT_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/ztbertmgr.pc.in ${PROJECT_BINARY_DIR}/ztbertmgr.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ztbertmgr.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
