# Finds FLTK (1.3 or 1.4), librsvg, cairo and zlib and gives each an imported
# target. Used by the build and by the installed package alike.

include_guard(GLOBAL)

# vantrel_fltk_config(OUT ARG...): what `fltk-config ARG...` prints, in OUT;
# "" when there is no fltk-config (VANTREL_FLTK_CONFIG) or it fails.
function(vantrel_fltk_config out)
  set(_printed "")
  if(VANTREL_FLTK_CONFIG)
    execute_process(COMMAND ${VANTREL_FLTK_CONFIG} ${ARGN}
      OUTPUT_VARIABLE _printed
      RESULT_VARIABLE _rc
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT _rc EQUAL 0)
      set(_printed "")
    endif()
  endif()
  set(${out} "${_printed}" PARENT_SCOPE)
endfunction()

find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTREL_RSVG REQUIRED IMPORTED_TARGET GLOBAL librsvg-2.0)
pkg_check_modules(VANTREL_CAIRO REQUIRED IMPORTED_TARGET GLOBAL cairo)
find_package(ZLIB REQUIRED)
# Worker threads load images in the background.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# FLTK 1.3 or 1.4, found by its header and libraries: Vantrel::fltk and
# Vantrel::fltk_images (the images library, which fl_register_images()
# needs). fltk-config says what FLTK's headers need besides their own
# folder: Debian builds FLTK 1.4 with cairo, and <FL/Fl_Cairo.H> includes
# cairo.h. FLTK 1.3 ships no pkg-config file, and the CMake package of
# Debian's FLTK 1.4 names paths that do not exist, so neither is used.
if(NOT TARGET Vantrel::fltk)
  find_path(VANTREL_FLTK_INCLUDE_DIR FL/Fl.H)
  find_library(VANTREL_FLTK_LIBRARY NAMES fltk)
  find_library(VANTREL_FLTK_IMAGES_LIBRARY NAMES fltk_images)
  if(NOT VANTREL_FLTK_INCLUDE_DIR OR NOT VANTREL_FLTK_LIBRARY
     OR NOT VANTREL_FLTK_IMAGES_LIBRARY)
    message(FATAL_ERROR
      "FLTK 1.3 or 1.4 not found (install libfltk1.3-dev or libfltk1.4-dev)")
  endif()
  file(STRINGS "${VANTREL_FLTK_INCLUDE_DIR}/FL/Enumerations.H" _vantrel_fl_ver
    REGEX "^#define[ \t]+FL_(MAJOR|MINOR|PATCH)_VERSION[ \t]+[0-9]+")
  set(VANTREL_FLTK_VERSION "")
  foreach(_vantrel_part MAJOR MINOR PATCH)
    foreach(_vantrel_line IN LISTS _vantrel_fl_ver)
      if(_vantrel_line MATCHES "FL_${_vantrel_part}_VERSION[ \t]+([0-9]+)")
        string(APPEND VANTREL_FLTK_VERSION ".${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  string(REGEX REPLACE "^\\." "" VANTREL_FLTK_VERSION "${VANTREL_FLTK_VERSION}")

  # The window systems FLTK draws through: FLTK 1.4 names them in
  # FL/fl_config.h (X11, Wayland, or both in a hybrid build); FLTK 1.3 on
  # this kind of system is X11 only. X11 is linked only where FLTK uses it.
  set(VANTREL_FLTK_X11 ON)
  set(VANTREL_FLTK_WAYLAND OFF)
  if(EXISTS "${VANTREL_FLTK_INCLUDE_DIR}/FL/fl_config.h")
    file(STRINGS "${VANTREL_FLTK_INCLUDE_DIR}/FL/fl_config.h" _vantrel_uses
      REGEX "^#define[ \t]+FLTK_USE_(X11|WAYLAND)[ \t]+1")
    set(VANTREL_FLTK_X11 OFF)
    if(_vantrel_uses MATCHES "FLTK_USE_X11")
      set(VANTREL_FLTK_X11 ON)
    endif()
    if(_vantrel_uses MATCHES "FLTK_USE_WAYLAND")
      set(VANTREL_FLTK_WAYLAND ON)
    endif()
  endif()

  set(_vantrel_fltk_dirs "${VANTREL_FLTK_INCLUDE_DIR}")
  get_filename_component(_vantrel_fltk_prefix "${VANTREL_FLTK_INCLUDE_DIR}"
    DIRECTORY)
  find_program(VANTREL_FLTK_CONFIG fltk-config
    HINTS "${_vantrel_fltk_prefix}/bin")
  vantrel_fltk_config(_vantrel_fltk_flags --cxxflags)
  if(_vantrel_fltk_flags STREQUAL "")
    # No fltk-config: cairo's headers, which FLTK built with cairo needs.
    get_target_property(_vantrel_cairo_dirs PkgConfig::VANTREL_CAIRO
      INTERFACE_INCLUDE_DIRECTORIES)
    if(_vantrel_cairo_dirs)
      list(APPEND _vantrel_fltk_dirs ${_vantrel_cairo_dirs})
    endif()
  else()
    separate_arguments(_vantrel_fltk_flags UNIX_COMMAND
      "${_vantrel_fltk_flags}")
    foreach(_vantrel_flag IN LISTS _vantrel_fltk_flags)
      if(_vantrel_flag MATCHES "^-I(.+)$")
        list(APPEND _vantrel_fltk_dirs "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES _vantrel_fltk_dirs)
  # The compiler's own folders stay out of the list, whatever order the
  # compiler searches them in.
  list(REMOVE_ITEM _vantrel_fltk_dirs /usr/include /usr/local/include)
  if(NOT _vantrel_fltk_dirs)
    set(_vantrel_fltk_dirs "${VANTREL_FLTK_INCLUDE_DIR}")
  endif()
  set(VANTREL_FLTK_INCLUDE_DIRS "${_vantrel_fltk_dirs}")

  add_library(Vantrel::fltk UNKNOWN IMPORTED GLOBAL)
  set_target_properties(Vantrel::fltk PROPERTIES
    IMPORTED_LOCATION "${VANTREL_FLTK_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${VANTREL_FLTK_INCLUDE_DIRS}")
  if(VANTREL_FLTK_X11)
    # FLTK's own X11 headers (FL/x.H) expose Xlib calls as macros.
    find_package(X11 REQUIRED)
    set_property(TARGET Vantrel::fltk PROPERTY
      INTERFACE_LINK_LIBRARIES X11::X11)
  endif()
  add_library(Vantrel::fltk_images UNKNOWN IMPORTED GLOBAL)
  set_target_properties(Vantrel::fltk_images PROPERTIES
    IMPORTED_LOCATION "${VANTREL_FLTK_IMAGES_LIBRARY}"
    INTERFACE_LINK_LIBRARIES Vantrel::fltk)
endif()

# The desktop's settings: the XDG desktop portal over D-Bus (libdbus-1),
# and, where FLTK draws through X11, the XSETTINGS manager over a
# connection of the library's own (xcb, which libX11 is built on).
if(NOT TARGET PkgConfig::VANTREL_DBUS)
  pkg_check_modules(VANTREL_DBUS REQUIRED IMPORTED_TARGET GLOBAL dbus-1)
endif()
if(VANTREL_FLTK_X11 AND NOT TARGET PkgConfig::VANTREL_XCB)
  pkg_check_modules(VANTREL_XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
endif()
