# The DLL, its import libraries, the command-line host, the Wine test suite and bench host.
enable_language(RC)

# The same tree builds the 32-bit DLL (toolchain mingw-i686) and the 64-bit one (mingw-x86_64):
# the same name, exports and ordinals, with the pointer width of the target.
# The 64-bit tree's tests are named wine64.*, msvc64.*, interop64.*, so that one ctest run over
# both trees tells them apart.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VX_WIN64 ON)
  set(VX_BITS 64)
  set(VX_ARCH_NAME win64)
  set(VX_MINGW_PREFIX x86_64-w64-mingw32)
else()
  set(VX_WIN64 OFF)
  set(VX_BITS "")
  set(VX_ARCH_NAME win32)
  set(VX_MINGW_PREFIX i686-w64-mingw32)
endif()

if(VX_WIN64)
  # SSE2 is part of x86-64 and its stacks are 16-byte aligned.
  set(VX_WIN32_FLAGS)
else()
  # Every object of the DLL may hold SSE2 code; the stack of a Windows thread is only 4-byte
  # aligned, so functions that spill vectors realign it themselves.
  set(VX_WIN32_FLAGS -msse2 -mfpmath=sse -mstackrealign)
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VX_DEF32 ${CMAKE_SOURCE_DIR}/src/frame/VXWFLT32.def)
if(VX_WIN64)
  # x86-64 symbols carry no stdcall decoration: the 64-bit rows are written from the one list
  # of exports and ordinals, every export under its plain name.
  set(VX_DEF ${CMAKE_BINARY_DIR}/VXWFLT32.def)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/win64-def
                          ${VX_DEF32} ${VX_DEF}
                  RESULT_VARIABLE vx_def_rc)
  if(NOT vx_def_rc EQUAL 0)
    message(FATAL_ERROR "tools/win64-def failed on ${VX_DEF32}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${VX_DEF32} ${CMAKE_SOURCE_DIR}/tools/win64-def)
else()
  set(VX_DEF ${VX_DEF32})
endif()
add_library(vxwflt32 SHARED ${VX_CORE_SOURCES} ${VX_SHELL_SOURCES}
            ${CMAKE_SOURCE_DIR}/res/vxwflt32.rc ${VX_DEF})
# The linker writes the one mingw import library, libvxwflt32.dll.a, from the .def's rows.
set_target_properties(vxwflt32 PROPERTIES OUTPUT_NAME VXWFLT32 PREFIX "" SUFFIX ".dll"
                      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} ARCHIVE_OUTPUT_NAME vxwflt32
                      IMPORT_PREFIX lib IMPORT_SUFFIX .dll.a
                      LINK_DEPENDS ${VX_DEF})
target_include_directories(vxwflt32 PRIVATE ${VX_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/res)
target_compile_options(vxwflt32 PRIVATE ${VX_WIN32_FLAGS})
target_compile_definitions(vxwflt32 PRIVATE VXWFLT_BUILDING_DLL)
# The C and C++ run-times are linked in: the DLL imports only system DLLs.
target_link_options(vxwflt32 PRIVATE -static -static-libgcc -static-libstdc++
                    -Wl,--no-insert-timestamp)
target_link_libraries(vxwflt32 PRIVATE winmm msacm32 comdlg32 gdi32 user32 kernel32)
add_custom_command(TARGET vxwflt32 POST_BUILD
                   COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/sort-exports
                           $<TARGET_FILE:vxwflt32>
                   COMMENT "Sorting the export name table" VERBATIM)
set_source_files_properties(${CMAKE_SOURCE_DIR}/res/vxwflt32.rc PROPERTIES
                            COMPILE_FLAGS "-c 65001 -I${CMAKE_SOURCE_DIR}/res")

# Import libraries for hosts, both from the one .def: ld-style for mingw (the linker's, above),
# MSVC-style for Microsoft's linker.
find_program(LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
set(VX_IMPLIB ${CMAKE_BINARY_DIR}/libvxwflt32.dll.a)
set(VX_IMPORTS)
if(LLVM_DLLTOOL AND VX_WIN64)
  # Plain names throughout: llvm-dlltool takes the 64-bit rows as they are.
  set(VX_MSVC_LIB ${CMAKE_BINARY_DIR}/VXWFLT32.lib)
  list(APPEND VX_IMPORTS ${VX_MSVC_LIB})
  add_custom_command(OUTPUT ${VX_MSVC_LIB}
                     COMMAND ${LLVM_DLLTOOL} -m i386:x86-64 -d ${VX_DEF} -l ${VX_MSVC_LIB}
                     DEPENDS ${VX_DEF} VERBATIM)
elseif(LLVM_DLLTOOL)
  # llvm-dlltool takes the .def's `symbol == name` rows for weak aliases: it gets its own rows,
  # written from the .def at build time (tools/msvc-def says how).
  set(VX_MSVC_DEF ${CMAKE_BINARY_DIR}/VXWFLT32.msvc.def)
  set(VX_MSVC_LIB ${CMAKE_BINARY_DIR}/VXWFLT32.lib)
  list(APPEND VX_IMPORTS ${VX_MSVC_LIB})
  add_custom_command(OUTPUT ${VX_MSVC_DEF}
                     COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/msvc-def
                             ${VX_DEF} ${VX_MSVC_DEF}
                     DEPENDS ${VX_DEF} ${CMAKE_SOURCE_DIR}/tools/msvc-def VERBATIM)
  add_custom_command(OUTPUT ${VX_MSVC_LIB}
                     COMMAND ${LLVM_DLLTOOL} -m i386 -k -d ${VX_MSVC_DEF} -l ${VX_MSVC_LIB}
                     DEPENDS ${VX_MSVC_DEF} VERBATIM)
endif()
add_custom_target(vxwflt32_imports ALL DEPENDS ${VX_IMPORTS} vxwflt32)
if(NOT VX_WIN64)
  configure_file(${VX_DEF} ${CMAKE_BINARY_DIR}/VXWFLT32.def COPYONLY)
endif()

# Hosts link against the import library exactly as a third-party program would.
add_library(vxwflt32_host INTERFACE)
add_dependencies(vxwflt32_host vxwflt32_imports)
target_include_directories(vxwflt32_host INTERFACE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(vxwflt32_host INTERFACE ${VX_IMPLIB} winmm msacm32 comdlg32 gdi32 user32)
target_link_options(vxwflt32_host INTERFACE -static -static-libgcc -static-libstdc++)

file(GLOB VX_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
add_executable(vxwflt ${VX_TOOL_SOURCES})
target_link_libraries(vxwflt PRIVATE vxwflt32_host psapi shell32 version)

include(cmake/package.cmake)

# GoogleTest for Windows, built from Debian's sources with the same cross compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  if(TARGET ${t})
    target_compile_options(${t} PRIVATE -Wno-error -Wno-missing-declarations -Wno-shadow)
  endif()
endforeach()

file(GLOB_RECURSE VX_WINE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/*.cpp)
# The public header compiled as C as well, strictly.
set(VX_HEADER_C_CHECK ${CMAKE_SOURCE_DIR}/tests/wine/frame/header_check.c)
set_source_files_properties(${VX_HEADER_C_CHECK} PROPERTIES COMPILE_OPTIONS "-std=c11;-pedantic")
add_executable(wine_tests ${VX_WINE_TEST_SOURCES} ${VX_HEADER_C_CHECK} ${CMAKE_SOURCE_DIR}/src/frame/riff_io_win32.cpp
               ${CMAKE_SOURCE_DIR}/tests/common/pcm_model.cpp)
target_include_directories(wine_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/wine ${CMAKE_SOURCE_DIR}/res
                           ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(wine_tests PRIVATE vxwflt32_host gtest gmock)
add_dependencies(wine_tests vxwflt32)
# Each test runs in its own Wine process, with the DLL and the program side by side.
# One ctest entry per test, found in the sources, named wine.Suite.Test; a parameterised test's
# entry runs all its rows (each instantiation prefix and row suffix) in one process.
set(VX_WINE_TESTS)
foreach(src IN LISTS VX_WINE_TEST_SOURCES)
  file(STRINGS ${src} lines REGEX "^TEST(_F|_P)?\\(")
  foreach(line IN LISTS lines)
    if(line MATCHES "^TEST(_F|_P)?\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+) *\\)")
      set(suite ${CMAKE_MATCH_2})
      set(name ${CMAKE_MATCH_3})
      if(CMAKE_MATCH_1 STREQUAL "_P")
        set(filter "*/${suite}.${name}/*")
      else()
        set(filter "${suite}.${name}")
      endif()
      add_test(NAME wine${VX_BITS}.${suite}.${name} COMMAND wine_tests --gtest_filter=${filter}
               WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      list(APPEND VX_WINE_TESTS wine${VX_BITS}.${suite}.${name})
    endif()
  endforeach()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VX_WINE_TEST_SOURCES})

# A small drive S: of a known size for the disk-space tests.
set(VX_SMALL_DRIVE ${CMAKE_SOURCE_DIR}/tests/wine/small-drive)
add_test(NAME wine${VX_BITS}.fixture.small_drive_up COMMAND ${VX_SMALL_DRIVE} up)
add_test(NAME wine${VX_BITS}.fixture.small_drive_down COMMAND ${VX_SMALL_DRIVE} down)
set_tests_properties(wine${VX_BITS}.fixture.small_drive_up PROPERTIES
                     FIXTURES_SETUP small_drive${VX_BITS})
set_tests_properties(wine${VX_BITS}.fixture.small_drive_down PROPERTIES
                     FIXTURES_CLEANUP small_drive${VX_BITS})
# The tests that fill or measure S: take it in turn.
foreach(t IN LISTS VX_WINE_TESTS)
  if(t MATCHES "^wine${VX_BITS}\\.(DiskSpace|VocDiskSpace|ToolFullDisk)\\.")
    set_tests_properties(${t} PROPERTIES FIXTURES_REQUIRED small_drive${VX_BITS}
                          RESOURCE_LOCK small_drive${VX_BITS})
  endif()
endforeach()

# A host built with the Microsoft-style tools links against VXWFLT32.lib and runs.
if(LLVM_DLLTOOL)
  find_program(VX_CLANG NAMES clang clang-14)
  find_program(VX_LLD_LINK NAMES lld-link lld-link-14)
  find_program(VX_LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14)
  find_path(VX_MINGW_INCLUDE windows.h)
  add_test(NAME msvc${VX_BITS}.ImportLibrary
           COMMAND ${CMAKE_SOURCE_DIR}/tests/msvc/msvc_host_test ${CMAKE_BINARY_DIR})
  set_tests_properties(msvc${VX_BITS}.ImportLibrary PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT
                       "CLANG=${VX_CLANG};LLD_LINK=${VX_LLD_LINK};LLVM_DLLTOOL=${LLVM_DLLTOOL};LLVM_READOBJ=${VX_LLVM_READOBJ};MINGW_INCLUDE=${VX_MINGW_INCLUDE}")
endif()

# Wave files of the voice import read by sox, ffprobe and ffmpeg.
add_test(NAME interop${VX_BITS}.voc_wave_files
         COMMAND ${CMAKE_SOURCE_DIR}/tests/interop/voc_interop.sh $<TARGET_FILE:wine_tests>
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})

file(GLOB VX_WINE_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/wine/*.cpp)
if(VX_WINE_BENCH_SOURCES)
  add_executable(wine_bench ${VX_WINE_BENCH_SOURCES})
  target_link_libraries(wine_bench PRIVATE vxwflt32_host ws2_32)
  target_compile_options(wine_bench PRIVATE -O2)
endif()

# The host that shows the dialogs for the README's pictures (tools/pictures).
add_executable(pictures_host ${CMAKE_SOURCE_DIR}/docs/pictures/pictures_host.cpp)
target_link_libraries(pictures_host PRIVATE vxwflt32_host)

# Voice conversion throughput through the DLL (bench/voc/run).
add_executable(voc_bench ${CMAKE_SOURCE_DIR}/bench/voc/voc_bench_win32.cpp)
target_link_libraries(voc_bench PRIVATE vxwflt32_host)

# ACM conversion: files that ffmpeg compressed in the codecs Wine's ACM only decodes (a
# fixture of the AcmFfmpeg tests), ffmpeg decoding what the library writes, and the bench.
add_test(NAME wine${VX_BITS}.fixture.AcmFfmpegFiles
         COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/acm/make-ffmpeg-files ${CMAKE_BINARY_DIR}/acm-ffmpeg)
set_tests_properties(wine${VX_BITS}.fixture.AcmFfmpegFiles PROPERTIES
                     FIXTURES_SETUP acm_ffmpeg${VX_BITS})
foreach(t IN LISTS VX_WINE_TESTS)
  if(t MATCHES "^wine${VX_BITS}\\.AcmFfmpeg\\.")
    set_tests_properties(${t} PROPERTIES FIXTURES_REQUIRED acm_ffmpeg${VX_BITS})
  endif()
endforeach()
add_test(NAME interop${VX_BITS}.AcmConvert
         COMMAND ${CMAKE_SOURCE_DIR}/tests/interop/acm_interop $<TARGET_FILE:vxwflt>
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
add_executable(acm_bench ${CMAKE_SOURCE_DIR}/bench/acm/acm_bench_win32.cpp)
target_link_libraries(acm_bench PRIVATE vxwflt32_host)
target_compile_options(acm_bench PRIVATE -O2)

# Chunk preservation: every file that vxwflt chunks restore writes, read by sox and ffprobe.
add_test(NAME interop${VX_BITS}.ChunkRestore
         COMMAND ${CMAKE_SOURCE_DIR}/tests/interop/chunks_interop.sh $<TARGET_FILE:vxwflt>
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})

# Annotations: ffmpeg's and libsndfile's INFO items kept through description changes, every
# file the library rewrites read by sox and ffprobe; and the rewrite's bench host.
add_test(NAME interop${VX_BITS}.AnnotInterop
         COMMAND ${CMAKE_SOURCE_DIR}/tests/interop/annot_interop.sh $<TARGET_FILE:vxwflt>
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
add_executable(annot_bench ${CMAKE_SOURCE_DIR}/bench/annot/annot_bench_win32.cpp)
target_link_libraries(annot_bench PRIVATE vxwflt32_host)
target_compile_options(annot_bench PRIVATE -O2)

# The voice conversions as an editor calls them, for the comparison of the two builds' files.
add_executable(voice_host ${CMAKE_SOURCE_DIR}/tests/cross/voice_host.cpp
               ${CMAKE_SOURCE_DIR}/tools/dialog_answerer.cpp)
target_include_directories(voice_host PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(voice_host PRIVATE vxwflt32_host)
if(VX_WIN64)
  # Both builds write the same files; the 32-bit tree is the one beside this one.
  set(VX_WIN32_TREE ${CMAKE_BINARY_DIR}/../win32 CACHE PATH "The 32-bit build tree")
  add_test(NAME cross.SameFilesFromBothBuilds
           COMMAND ${CMAKE_SOURCE_DIR}/tests/cross/same_files_test ${VX_WIN32_TREE}
                   ${CMAKE_BINARY_DIR})
  set_tests_properties(cross.SameFilesFromBothBuilds PROPERTIES SKIP_RETURN_CODE 77)
endif()

# Every program of the 64-bit tree runs under wine64 in the 64-bit prefix, scripts and the
# commands they start included.
if(VX_WIN64)
  get_property(vx_tests DIRECTORY PROPERTY TESTS)
  set_property(TEST ${vx_tests} APPEND PROPERTY ENVIRONMENT VXWFLT_ARCH=x64)
endif()
# The command-line host through ./vxwflt as a Unix user runs it: its progress bar on a
# pseudo-terminal, UTF-8 with LF on pipes, BUILD naming the tree.
add_test(NAME tool.Terminal
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/terminal_test.py
                 ${CMAKE_BINARY_DIR}/..)
