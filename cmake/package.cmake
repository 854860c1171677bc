# What a host developer receives: version resources, the stripped DLL beside its debug file,
# the CMake package and pkg-config files, the install tree (cmake --install) and the release
# zips (make dist). Included by win32.cmake once the DLL and vxwflt.exe are defined.

# Version resources, made from project(VERSION). They live in an .rc of their own so that
# res/vxwflt32.rc, its string table and dialogs, stays as it is.
function(vx_version_resource target file type description_en description_zh)
  set(VX_VERSION_FILE ${file})
  get_filename_component(VX_VERSION_INTERNAL ${file} NAME_WE)
  set(VX_VERSION_TYPE ${type})
  set(VX_VERSION_DESCRIPTION_EN ${description_en})
  set(VX_VERSION_DESCRIPTION_ZH ${description_zh})
  set(rc ${CMAKE_BINARY_DIR}/version/${VX_VERSION_INTERNAL}-version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/res/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES COMPILE_FLAGS "-c 65001")
endfunction()
vx_version_resource(vxwflt32 VXWFLT32.dll VFT_DLL "Wave filter library" "聲波篩波器程式庫")
vx_version_resource(vxwflt vxwflt.exe VFT_APP "Command-line host of the wave filter library"
                    "聲波篩波器命令列工具")

# The shipped binaries without their DWARF sections. The DLL's go into VXWFLT32.dll.debug,
# which the stripped DLL names in its debug link, so that a debugger finds it beside the DLL.
find_program(VX_OBJCOPY NAMES ${VX_MINGW_PREFIX}-objcopy REQUIRED)
set(VX_STRIPPED ${CMAKE_BINARY_DIR}/stripped)
file(MAKE_DIRECTORY ${VX_STRIPPED})
add_custom_command(OUTPUT ${VX_STRIPPED}/VXWFLT32.dll ${VX_STRIPPED}/VXWFLT32.dll.debug
                   COMMAND ${VX_OBJCOPY} --only-keep-debug $<TARGET_FILE:vxwflt32>
                           ${VX_STRIPPED}/VXWFLT32.dll.debug
                   COMMAND ${VX_OBJCOPY} --strip-all --add-gnu-debuglink=VXWFLT32.dll.debug
                           $<TARGET_FILE:vxwflt32> ${VX_STRIPPED}/VXWFLT32.dll
                   WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/stripped
                   DEPENDS vxwflt32 $<TARGET_FILE:vxwflt32>
                   COMMENT "Separating VXWFLT32.dll's debug information" VERBATIM)
add_custom_command(OUTPUT ${VX_STRIPPED}/vxwflt.exe
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${VX_STRIPPED}
                   COMMAND ${VX_OBJCOPY} --strip-all $<TARGET_FILE:vxwflt>
                           ${VX_STRIPPED}/vxwflt.exe
                   DEPENDS vxwflt $<TARGET_FILE:vxwflt> VERBATIM)
add_custom_target(vxwflt32_stripped ALL
                  DEPENDS ${VX_STRIPPED}/VXWFLT32.dll ${VX_STRIPPED}/VXWFLT32.dll.debug
                          ${VX_STRIPPED}/vxwflt.exe)

# The package files find everything relative to themselves: the tree may be unpacked anywhere.
include(CMakePackageConfigHelpers)
set(VX_PACKAGE ${CMAKE_BINARY_DIR}/package)
# The version file also refuses a consumer whose pointers are not this build's width: a
# consumer's toolchain takes the package of its own build.
write_basic_package_version_file(${VX_PACKAGE}/VXWFLT32ConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
if(VX_WIN64)
  set(VX_PC_HOSTS 64-bit)
else()
  set(VX_PC_HOSTS 32-bit)
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/vxwflt32.pc.in ${VX_PACKAGE}/vxwflt32.pc @ONLY)

install(FILES ${VX_STRIPPED}/VXWFLT32.dll ${VX_STRIPPED}/vxwflt.exe DESTINATION bin)
install(FILES ${VX_STRIPPED}/VXWFLT32.dll.debug DESTINATION bin
        COMPONENT debug EXCLUDE_FROM_ALL)
install(FILES ${VX_IMPLIB} ${VX_MSVC_LIB} ${CMAKE_BINARY_DIR}/VXWFLT32.def DESTINATION lib)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/VXWFLT32Config.cmake
              ${VX_PACKAGE}/VXWFLT32ConfigVersion.cmake DESTINATION lib/cmake/VXWFLT32)
install(FILES ${VX_PACKAGE}/vxwflt32.pc DESTINATION lib/pkgconfig)
install(FILES ${CMAKE_SOURCE_DIR}/include/vxwflt.h DESTINATION include)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/api.md
              ${CMAKE_SOURCE_DIR}/docs/concepts.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md
        DESTINATION share/doc/vxwflt32)

# make dist: vxwflt32-VERSION-win32.zip and vxwflt32-VERSION-win32-debug.zip (-win64 from the
# 64-bit tree), from the same install rules, into build/dist beside the build trees.
set(VX_DIST_DIR ${CMAKE_BINARY_DIR}/../dist CACHE PATH "Where make dist puts the zips")
add_custom_target(dist
                  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DDIST_DIR=${VX_DIST_DIR}
                          -DVERSION=${PROJECT_VERSION} -DARCH=${VX_ARCH_NAME}
                          -P ${CMAKE_SOURCE_DIR}/cmake/make-dist.cmake
                  DEPENDS vxwflt32_stripped vxwflt32_imports VERBATIM)

# The package as a host developer uses it: the zips unpacked and an install tree, each built
# against by a CMake host and a pkg-config host outside the source tree, run under Wine.
add_test(NAME package${VX_BITS}.ReleaseZipAndInstallTree
         COMMAND ${CMAKE_SOURCE_DIR}/tests/package/package_test ${CMAKE_BINARY_DIR}
                 ${PROJECT_VERSION} ${VX_ARCH_NAME})
# The public header under every language level, for both targets (run once, from the 32-bit
# tree).
if(NOT VX_WIN64)
  add_test(NAME package.HeaderLanguageLevels
           COMMAND ${CMAKE_SOURCE_DIR}/tests/package/header_levels ${CMAKE_SOURCE_DIR}/include)
  # Every C and C++ example of the README and docs/, built with the README's own link lines and
  # run under Wine where it is a whole program; the reference's sections against the .def.
  add_test(NAME docs.Examples
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/docs/docs_examples
                   ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  # The configure check of the header's version macros: quiet for the project's version, and a
  # stop that names the header's numbers for any other.
  add_test(NAME package.HeaderVersionMatches
           COMMAND ${CMAKE_COMMAND} -DVX_HEADER=${CMAKE_SOURCE_DIR}/include/vxwflt.h
                   -DVX_VERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/check-header-version.cmake)
  add_test(NAME package.HeaderVersionMismatchStops
           COMMAND ${CMAKE_COMMAND} -DVX_HEADER=${CMAKE_SOURCE_DIR}/include/vxwflt.h
                   -DVX_VERSION=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.9999
                   -P ${CMAKE_SOURCE_DIR}/cmake/check-header-version.cmake)
  set_tests_properties(package.HeaderVersionMismatchStops PROPERTIES PASS_REGULAR_EXPRESSION
                       "macros must say[ \n]+[0-9]+\\.[0-9]+\\.9999.*VXWFLT_VERSION_STRING \"${PROJECT_VERSION}\"")
endif()
