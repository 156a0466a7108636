# `docs` target: HTML reference of the public headers, with README.md as the
# main page, built with Doxygen into <build>/docs/html. Without Doxygen the
# target only says that it was skipped.
include_guard(GLOBAL)

find_package(Doxygen QUIET)
get_target_property(_vantrel_doc_headers vantrel PUBLIC_HEADER)

if(DOXYGEN_FOUND)
  set(DOXYGEN_PROJECT_NAME "Vantrel")
  set(DOXYGEN_PROJECT_BRIEF "SVG images and shaped SVG buttons for FLTK 1.3")
  set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
  set(DOXYGEN_GENERATE_HTML YES)
  set(DOXYGEN_GENERATE_LATEX NO)
  set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${PROJECT_SOURCE_DIR}/README.md)
  set(DOXYGEN_EXTRACT_ALL NO)
  set(DOXYGEN_EXTRACT_PRIVATE NO)
  set(DOXYGEN_HIDE_UNDOC_MEMBERS NO)
  set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
  set(DOXYGEN_WARN_NO_PARAMDOC NO)
  set(DOXYGEN_QUIET YES)
  # Warnings also go to a file, so scripts can insist that there are none.
  set(DOXYGEN_WARN_LOGFILE ${PROJECT_BINARY_DIR}/docs/warnings.log)
  # Names with a trailing underscore are the implementation's own.
  set(DOXYGEN_EXCLUDE_SYMBOLS "*_")
  set(DOXYGEN_FULL_PATH_NAMES NO)
  # Headers are included by file name (<Fl_SVG_Image.H>): show them that way.
  set(DOXYGEN_EXTENSION_MAPPING "H=C++")
  doxygen_add_docs(docs
    ${_vantrel_doc_headers} ${PROJECT_SOURCE_DIR}/README.md
    COMMENT "Building the HTML reference in ${PROJECT_BINARY_DIR}/docs/html")
else()
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo
      "Doxygen not found: docs skipped (install doxygen to build them)"
    VERBATIM)
endif()
