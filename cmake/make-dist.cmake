# cmake -DBUILD_DIR=... -DDIST_DIR=... -DVERSION=... -P make-dist.cmake
# Installs the win32 build tree twice into a stage, the release files and the debug component,
# and zips each: vxwflt32-VERSION-win32.zip and vxwflt32-VERSION-win32-debug.zip.
foreach(v BUILD_DIR DIST_DIR VERSION)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "make-dist.cmake needs -D${v}=...")
  endif()
endforeach()
set(name vxwflt32-${VERSION}-win32)
set(stage ${DIST_DIR}/stage)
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
