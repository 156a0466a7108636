# `docs` target: the API reference, built with Doxygen into
# <build>/docs/html. Its main page is the manual's index
# (docs/manual/index.md) and every guide of docs/manual/ is a page of it,
# so the guides and the class pages link to each other. Doxygen's warnings
# (an undocumented public class or function, a broken link) are errors.
#
# Without Doxygen the target only says that it was skipped, unless
# VANTREL_REQUIRE_DOCS is on (CI sets it): then configuring fails.
include_guard(GLOBAL)

option(VANTREL_REQUIRE_DOCS "Fail when Doxygen is missing (the docs target)" OFF)
find_package(Doxygen QUIET)
get_target_property(_vantrel_doc_headers vantrel PUBLIC_HEADER)
# The guides in the index's order (the reference lists its pages in the
# order given), then any other guide of docs/manual/.
set(_vantrel_doc_guides)
foreach(_vantrel_guide index images-and-buttons fltk-image-machinery icons
    skins drawing-skins shipped-skins desktop backgrounds restyling isolation raster-cache wayland
    untrusted-documents performance building demo)
  list(APPEND _vantrel_doc_guides
    ${PROJECT_SOURCE_DIR}/docs/manual/${_vantrel_guide}.md)
endforeach()
file(GLOB _vantrel_doc_more ${PROJECT_SOURCE_DIR}/docs/manual/*.md)
list(SORT _vantrel_doc_more)
list(REMOVE_ITEM _vantrel_doc_more ${_vantrel_doc_guides})
list(APPEND _vantrel_doc_guides ${_vantrel_doc_more})

if(DOXYGEN_FOUND)
  set(DOXYGEN_PROJECT_NAME "Vantrel")
  set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
  set(DOXYGEN_PROJECT_BRIEF
    "SVG images, buttons, icons by name and skins for FLTK 1.3 and 1.4")
  set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
  set(DOXYGEN_GENERATE_HTML YES)
  set(DOXYGEN_GENERATE_LATEX NO)
  set(DOXYGEN_GENERATE_TREEVIEW YES)
  set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${PROJECT_SOURCE_DIR}/docs/manual/index.md)
  # The guides' pictures (docs/*.png), found by file name.
  set(DOXYGEN_IMAGE_PATH ${PROJECT_SOURCE_DIR}/docs)
  # Page names without this machine's paths. Links to a page are written
  # as Markdown links to its file ([Skins](../manual/skins.md)): the names
  # Doxygen gives pages differ between its versions.
  set(DOXYGEN_STRIP_FROM_PATH ${PROJECT_SOURCE_DIR})
  set(DOXYGEN_FULL_PATH_NAMES YES)
  set(DOXYGEN_EXTRACT_ALL NO)
  set(DOXYGEN_EXTRACT_PRIVATE NO)
  set(DOXYGEN_HIDE_UNDOC_MEMBERS NO)
  set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
  set(DOXYGEN_WARN_IF_DOC_ERROR YES)
  set(DOXYGEN_WARN_NO_PARAMDOC NO)
  set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
  set(DOXYGEN_QUIET YES)
  # Warnings also go to a file, so scripts can show them.
  set(DOXYGEN_WARN_LOGFILE ${PROJECT_BINARY_DIR}/docs/warnings.log)
  # Names with a trailing underscore are the implementation's own, and so
  # is namespace vantrel::installed (the installed helper's path).
  set(DOXYGEN_EXCLUDE_SYMBOLS "*_" "vantrel::installed")
  # Headers are included by file name (<Fl_SVG_Image.H>): show them that way.
  set(DOXYGEN_EXTENSION_MAPPING "H=C++" "dox=C++")
  # Which FLTK the reference describes: 1.4's declarations, where they
  # differ (copy() const).
  set(DOXYGEN_ENABLE_PREPROCESSING YES)
  set(DOXYGEN_PREDEFINED "FL_API_VERSION=10400" "FL_MAJOR_VERSION=1" "FL_MINOR_VERSION=4")
  doxygen_add_docs(docs
    ${_vantrel_doc_headers} ${_vantrel_doc_guides}
    ${PROJECT_SOURCE_DIR}/docs/api/reference.dox
    COMMENT "Building the API reference in ${PROJECT_BINARY_DIR}/docs/html")
  # The guides link their pictures as ../NAME.png (docs/NAME.png, seen from
  # docs/manual/), which from docs/html/ is the folder above it.
  file(GLOB _vantrel_doc_images ${PROJECT_SOURCE_DIR}/docs/*.png)
  # Their links to ../../examples/ and ../../skins/ likewise reach copies
  # beside docs/ in the build folder.
  add_custom_command(TARGET docs POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${_vantrel_doc_images}
            ${PROJECT_BINARY_DIR}/docs/
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/examples
            ${PROJECT_BINARY_DIR}/examples
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/skins
            ${PROJECT_BINARY_DIR}/skins
    VERBATIM)
elseif(VANTREL_REQUIRE_DOCS)
  message(FATAL_ERROR "Doxygen not found, and VANTREL_REQUIRE_DOCS is on: "
    "install doxygen (scripts/install-deps.sh does)")
else()
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo
      "Doxygen not found: docs skipped (install doxygen to build them)"
    VERBATIM)
endif()
