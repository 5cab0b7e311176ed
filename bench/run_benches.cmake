# Runs each bench in turn (cmake -DBENCH_DIR=dir -DBENCHES=a,b,c -P this):
# each prints its own figures. Exit status 1 (a target missed) lets the
# rest run and is listed at the end; any other failure stops the build
# once all have run.
string(REPLACE "," ";" benches "${BENCHES}")
set(missed "")
set(failed "")
foreach(bench IN LISTS benches)
  message(STATUS "${bench}")
  execute_process(COMMAND "${BENCH_DIR}/${bench}" RESULT_VARIABLE status)
  if(status STREQUAL "1")
    list(APPEND missed ${bench})
  elseif(NOT status STREQUAL "0")
    list(APPEND failed "${bench} (${status})")
  endif()
endforeach()
if(missed)
  message(STATUS "targets missed: ${missed}")
endif()
if(failed)
  message(FATAL_ERROR "could not run: ${failed}")
endif()
