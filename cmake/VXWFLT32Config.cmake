# CMake package of VXWFLT32.dll: find_package(VXWFLT32 CONFIG REQUIRED), then link
# VXWFLT32::VXWFLT32. The target carries the include folder, the import library (mingw's or
# the MSVC-style one) and the DLL's location, which a host copies beside its exe, e.g.
#   add_custom_command(TARGET host POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy_if_different
#                      $<TARGET_FILE:VXWFLT32::VXWFLT32> $<TARGET_FILE_DIR:host>)
get_filename_component(_vxwflt32_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET VXWFLT32::VXWFLT32)
  add_library(VXWFLT32::VXWFLT32 SHARED IMPORTED)
  if(MSVC)
    set(_vxwflt32_implib "${_vxwflt32_prefix}/lib/VXWFLT32.lib")
  else()
    set(_vxwflt32_implib "${_vxwflt32_prefix}/lib/libvxwflt32.dll.a")
  endif()
  # Hosts hand the library the platform's mmio handles, so winmm comes with it.
  set_target_properties(VXWFLT32::VXWFLT32 PROPERTIES
                        IMPORTED_LOCATION "${_vxwflt32_prefix}/bin/VXWFLT32.dll"
                        IMPORTED_IMPLIB "${_vxwflt32_implib}"
                        INTERFACE_INCLUDE_DIRECTORIES "${_vxwflt32_prefix}/include"
                        INTERFACE_LINK_LIBRARIES "winmm")
  unset(_vxwflt32_implib)
endif()
unset(_vxwflt32_prefix)
