# cmake -DBUILD_DIR=... -DDIST_DIR=... -DVERSION=... [-DARCH=win32|win64] -P make-dist.cmake
# Installs a build tree twice into a stage, the release files and the debug component, and
# zips each: vxwflt32-VERSION-ARCH.zip and vxwflt32-VERSION-ARCH-debug.zip (ARCH win32 unless
# the 64-bit tree says win64).
foreach(v BUILD_DIR DIST_DIR VERSION)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "make-dist.cmake needs -D${v}=...")
  endif()
endforeach()
if(NOT DEFINED ARCH)
  set(ARCH win32)
endif()
set(name vxwflt32-${VERSION}-${ARCH})
set(stage ${DIST_DIR}/stage-${ARCH})
file(REMOVE_RECURSE ${stage})
file(REMOVE ${DIST_DIR}/${name}.zip ${DIST_DIR}/${name}-debug.zip)

# A failure leaves neither zip behind, nor the stage.
function(vx_dist_failed what)
  file(REMOVE_RECURSE ${stage})
  file(REMOVE ${DIST_DIR}/${name}.zip ${DIST_DIR}/${name}-debug.zip)
  message(FATAL_ERROR "${what}")
endfunction()

function(vx_zip prefix zip)
  file(GLOB entries RELATIVE ${prefix} ${prefix}/*)
  list(SORT entries)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${entries}
                  WORKING_DIRECTORY ${prefix} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    vx_dist_failed("could not write ${zip}")
  endif()
endfunction()

foreach(part release debug)
  if(part STREQUAL "debug")
    set(component --component debug)
    set(zip ${DIST_DIR}/${name}-debug.zip)
  else()
    set(component)
    set(zip ${DIST_DIR}/${name}.zip)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage}/${part}
                          ${component}
                  OUTPUT_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    vx_dist_failed("cmake --install ${BUILD_DIR} failed")
  endif()
  vx_zip(${stage}/${part} ${zip})
endforeach()
file(REMOVE_RECURSE ${stage})
message(STATUS "${DIST_DIR}/${name}.zip")
message(STATUS "${DIST_DIR}/${name}-debug.zip")
