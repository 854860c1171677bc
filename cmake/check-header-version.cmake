# The public header's VXWFLT_VERSION_* macros must say the project's version: a host compiles
# the header with -Iinclude alone, so the header keeps the numbers and the build checks them.
# Included by CMakeLists.txt, or run as
#   cmake -DVX_HEADER=include/vxwflt.h -DVX_VERSION=1.2.3 -P check-header-version.cmake
function(vx_check_header_version header version)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" parts "${version}")
  if(NOT parts)
    message(FATAL_ERROR "the project's version ${version} is not MAJOR.MINOR.PATCH")
  endif()
  file(STRINGS ${header} found REGEX "^#define VXWFLT_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
  set(wanted
      "#define VXWFLT_VERSION_MAJOR  ${CMAKE_MATCH_1}"
      "#define VXWFLT_VERSION_MINOR  ${CMAKE_MATCH_2}"
      "#define VXWFLT_VERSION_PATCH  ${CMAKE_MATCH_3}"
      "#define VXWFLT_VERSION_STRING \"${version}\"")
  if(NOT found STREQUAL wanted)
    list(JOIN found "\n  " found_lines)
    message(FATAL_ERROR "${header}'s VXWFLT_VERSION_* macros must say ${version}, the version "
                        "in CMakeLists.txt's project(); the header has:\n  ${found_lines}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  vx_check_header_version(${VX_HEADER} ${VX_VERSION})
endif()
