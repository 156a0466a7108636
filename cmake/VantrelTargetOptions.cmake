# Compile and link options given to each target of the project, rather than
# to the whole tree: warnings (as errors with VANTREL_WERROR) and, with
# VANTREL_SANITIZE, AddressSanitizer and UndefinedBehaviorSanitizer.
include_guard(GLOBAL)

# vantrel_target_options(TARGET [NO_SANITIZE])
# NO_SANITIZE: never built with the sanitizers (the render helper).
function(vantrel_target_options target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_SANITIZE" "" "")
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VANTREL_WERROR)
    target_compile_options(${target} PRIVATE
      -Werror -Werror=deprecated-declarations)
  endif()
  if(VANTREL_SANITIZE AND NOT arg_NO_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
    get_target_property(_type ${target} TYPE)
    if(NOT _type STREQUAL "OBJECT_LIBRARY" AND
       NOT _type STREQUAL "STATIC_LIBRARY")
      target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
  endif()
endfunction()
