# The portable core on Linux: unit tests under ASan and UBSan, fuzz targets, benchmarks.
option(VXWFLT_SANITIZE "Build the core and its tests with ASan and UBSan" ON)

set(VX_SAN_FLAGS)
if(VXWFLT_SANITIZE)
  set(VX_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()

add_library(vxcore STATIC ${VX_CORE_SOURCES} ${VX_NATIVE_SOURCES})
target_include_directories(vxcore PUBLIC ${VX_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/src/frame)
target_compile_definitions(vxcore PUBLIC VXWFLT_NATIVE)
target_compile_options(vxcore PUBLIC ${VX_SAN_FLAGS})
target_link_options(vxcore PUBLIC ${VX_SAN_FLAGS})

# Every core header (all under src/ but the shell's *_win32.h) compiles on its own, with the
# native build's platform types and without the platform's headers.
file(GLOB_RECURSE VX_CORE_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
list(FILTER VX_CORE_HEADERS EXCLUDE REGEX "_win32\\.h$")
set(VX_HEADER_CHECKS)
foreach(header IN LISTS VX_CORE_HEADERS)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${header})
  string(MAKE_C_IDENTIFIER ${rel} id)
  set(check ${CMAKE_BINARY_DIR}/header_checks/${id}.cpp)
  file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${rel}\"\n")
  list(APPEND VX_HEADER_CHECKS ${check})
endforeach()
add_library(vxcore_headers OBJECT ${VX_HEADER_CHECKS})
target_include_directories(vxcore_headers PRIVATE ${VX_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/src/frame)
target_compile_definitions(vxcore_headers PRIVATE VXWFLT_NATIVE)

find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB_RECURSE VX_NATIVE_TEST_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/tests/frame/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/acm/*.cpp ${CMAKE_SOURCE_DIR}/tests/voc/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/pcm/*.cpp ${CMAKE_SOURCE_DIR}/tests/chunks/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/annotations/*.cpp ${CMAKE_SOURCE_DIR}/tests/common/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/res/*.cpp ${CMAKE_SOURCE_DIR}/fuzz/replay/*.cpp)
file(GLOB VX_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
if(VXWFLT_SANITIZE)
  # The fuzz targets are linked in too, registered for the corpus replay test.
  add_executable(native_tests ${VX_NATIVE_TEST_SOURCES} ${VX_FUZZ_SOURCES})
  target_compile_definitions(native_tests PRIVATE VX_FUZZ_REPLAY)
  target_include_directories(native_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/fuzz
                             ${CMAKE_SOURCE_DIR}/res)
  target_compile_definitions(native_tests PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(native_tests PRIVATE vxcore GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(native_tests TEST_PREFIX "native." DISCOVERY_TIMEOUT 60)
endif()

# The sources hold the style of .clang-format (tools/format says which are checked); the check
# itself must tell an unformatted file.
add_test(NAME format.Sources COMMAND ${CMAKE_SOURCE_DIR}/tools/format)
file(WRITE ${CMAKE_BINARY_DIR}/format_check/unformatted.cpp "int  f( ){return 0;}\n")
# Exit 1 is "not formatted"; 2, a missing formatter, fails the test.
add_test(NAME format.FindsUnformattedCode
         COMMAND sh -c "\"$0\" --check \"$1\"; test $? -eq 1" ${CMAKE_SOURCE_DIR}/tools/format
                 ${CMAKE_BINARY_DIR}/format_check/unformatted.cpp)

# Fuzz targets: fuzz/<name>_fuzz.cpp, each a libFuzzer entry point over the core. make test
# runs each for a short fixed time from its seed corpus; the replay driver in the unit tests
# runs every committed input as a regular case.
if(VXWFLT_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(VX_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs in make test")
  # The fuzzers link a copy of the core built with coverage instrumentation: against the plain
  # core they would see only the edges of their own entry file and mutate blind.
  add_library(vxcore_fuzz STATIC ${VX_CORE_SOURCES} ${VX_NATIVE_SOURCES})
  target_include_directories(vxcore_fuzz PUBLIC ${VX_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/src/frame)
  target_compile_definitions(vxcore_fuzz PUBLIC VXWFLT_NATIVE)
  target_compile_options(vxcore_fuzz PUBLIC ${VX_SAN_FLAGS} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(vxcore_fuzz PUBLIC ${VX_SAN_FLAGS})
  foreach(src IN LISTS VX_FUZZ_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
    target_link_libraries(${name} PRIVATE vxcore_fuzz)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    add_test(NAME fuzz.${name}
             COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                     ${CMAKE_SOURCE_DIR}/fuzz/run-fuzz $<TARGET_FILE:${name}> ${corpus}
                     ${VX_FUZZ_SECONDS})
  endforeach()
endif()

# Benchmarks: Google Benchmark over the core (optimised build only).
file(GLOB VX_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/native/*.cpp)
if(NOT VXWFLT_SANITIZE AND VX_BENCH_SOURCES)
  find_package(benchmark REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
  add_executable(native_bench ${VX_BENCH_SOURCES})
  target_link_libraries(native_bench PRIVATE vxcore benchmark::benchmark PkgConfig::SOXR)
endif()
