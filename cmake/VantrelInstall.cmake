# Install rules: the static library and its public headers, a CMake package
# (find_package(Vantrel CONFIG) gives Vantrel::vantrel), a pkg-config file
# and vantrel-demo when it is built.
include_guard(GLOBAL)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VANTREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)
# Must match the INSTALL_INTERFACE include directory of the vantrel target
# and the Cflags of vantrel.pc.in.
set(VANTREL_INSTALL_INCLUDEDIR include/vantrel)

install(TARGETS vantrel EXPORT VantrelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${VANTREL_INSTALL_INCLUDEDIR})

if(TARGET vantrel-demo)
  install(TARGETS vantrel-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The exported target refers to Vantrel::fltk, PkgConfig::VANTREL_RSVG,
# PkgConfig::VANTREL_CAIRO, PkgConfig::VANTREL_DBUS, ZLIB::ZLIB and (where
# FLTK uses X11) X11::X11 and PkgConfig::VANTREL_XCB by name; the package
# config re-creates them with the same module the build uses.
install(EXPORT VantrelTargets
  NAMESPACE Vantrel::
  DESTINATION ${VANTREL_INSTALL_CMAKEDIR})
# Where the render helper is installed (src/isolation/helper): the package
# tells the programs it builds, from its own installed place, so that they
# find the helper whatever prefix `cmake --install --prefix` was given.
set(VANTREL_HELPER_INSTALL_PATH
  "${CMAKE_INSTALL_LIBEXECDIR}/vantrel/vantrel-render")
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/VantrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VantrelConfig.cmake
  INSTALL_DESTINATION ${VANTREL_INSTALL_CMAKEDIR}
  PATH_VARS VANTREL_HELPER_INSTALL_PATH)
# 0.x releases make no promise across minor versions.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/VantrelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/VantrelConfig.cmake
  ${PROJECT_BINARY_DIR}/VantrelConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/VantrelDependencies.cmake
  DESTINATION ${VANTREL_INSTALL_CMAKEDIR})

# pkg-config. The prefix is found from the .pc file's own place, so the
# installed tree stays right under `cmake --install --prefix` and when moved.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VANTREL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VANTREL_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
  set(VANTREL_PC_LIBEXECDIR "${CMAKE_INSTALL_FULL_LIBEXECDIR}")
elseif(IS_ABSOLUTE "${CMAKE_INSTALL_LIBEXECDIR}")
  message(FATAL_ERROR "vantrel.pc: an absolute CMAKE_INSTALL_LIBEXECDIR "
    "needs an absolute CMAKE_INSTALL_LIBDIR too")
else()
  file(RELATIVE_PATH _vantrel_up
    "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" _vantrel_up "${_vantrel_up}")
  set(VANTREL_PC_PREFIX "\${pcfiledir}/${_vantrel_up}")
  set(VANTREL_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(VANTREL_PC_LIBEXECDIR "\${prefix}/${CMAKE_INSTALL_LIBEXECDIR}")
endif()
# Programs are told where the render helper is installed: the directory as
# a bare path (a quoted string does not survive `$(pkg-config --cflags)` in
# a shell), which Fl_SVG_Image.H spells out as a string.
set(VANTREL_PC_HELPER_CFLAGS "")
if(VANTREL_ISOLATION)
  set(VANTREL_PC_HELPER_CFLAGS
    " -DVANTREL_RENDER_HELPER_DIR=\${libexecdir}/vantrel")
endif()

# FLTK 1.3 has no .pc file: FLTK's libraries (the images library with
# them, for fl_register_images()) and the flags its headers need are
# listed here, as fltk-config prints them.
vantrel_fltk_config(VANTREL_PC_FLTK_LIBS --use-images --ldflags)
if(VANTREL_PC_FLTK_LIBS STREQUAL "")
  get_filename_component(_vantrel_fltk_dir "${VANTREL_FLTK_LIBRARY}" DIRECTORY)
  set(VANTREL_PC_FLTK_LIBS "-L${_vantrel_fltk_dir} -lfltk_images -lfltk")
  if(VANTREL_FLTK_X11)
    string(APPEND VANTREL_PC_FLTK_LIBS " -lX11")
  endif()
endif()
set(VANTREL_PC_FLTK_CFLAGS "")
foreach(_vantrel_dir IN LISTS VANTREL_FLTK_INCLUDE_DIRS)
  if(NOT _vantrel_dir IN_LIST CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND VANTREL_PC_FLTK_CFLAGS " -I${_vantrel_dir}")
  endif()
endforeach()

# The XSETTINGS reader's xcb, where FLTK draws through X11. libdbus-1 is
# named in Libs.private by itself: its own .pc asks `--static` for
# libsystemd, which a program linking the shared libdbus-1 does not need
# (and Debian's libsystemd-dev is seldom installed).
set(VANTREL_PC_XCB "")
if(VANTREL_FLTK_X11)
  set(VANTREL_PC_XCB " xcb")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/vantrel.pc.in
  ${PROJECT_BINARY_DIR}/vantrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantrel.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
