# Finds FLTK 1.3, librsvg, cairo and zlib and gives each an imported target.
# Used by the build and by the installed package alike.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTREL_RSVG REQUIRED IMPORTED_TARGET GLOBAL librsvg-2.0)
pkg_check_modules(VANTREL_CAIRO REQUIRED IMPORTED_TARGET GLOBAL cairo)
find_package(ZLIB REQUIRED)
find_package(X11 REQUIRED)

# FLTK 1.3 ships fltk-config rather than a pkg-config file.
if(NOT TARGET Vantrel::fltk)
  find_path(VANTREL_FLTK_INCLUDE_DIR FL/Fl.H)
  find_library(VANTREL_FLTK_LIBRARY NAMES fltk)
  if(NOT VANTREL_FLTK_INCLUDE_DIR OR NOT VANTREL_FLTK_LIBRARY)
    message(FATAL_ERROR "FLTK 1.3 not found (install libfltk1.3-dev)")
  endif()
  add_library(Vantrel::fltk UNKNOWN IMPORTED GLOBAL)
  set_target_properties(Vantrel::fltk PROPERTIES
    IMPORTED_LOCATION "${VANTREL_FLTK_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${VANTREL_FLTK_INCLUDE_DIR}"
    # FLTK's own headers (FL/x.H) expose Xlib calls as macros.
    INTERFACE_LINK_LIBRARIES X11::X11)
endif()
