#===-- size_budget_test.cmake - a COM file above its budget fails the build --===#
#
# cmake -D CHECK=<DosFinishCom.cmake> -D WORK=<dir> -P size_budget_test.cmake
#
# No program of the build is above its budget, so the build never shows that
# the check fires. This runs the build's last step on small COM files: at
# the budget it passes with a plain status line; one byte above, it fails,
# says by how much and where the budget is set, and leaves neither the COM
# file nor the step's stamp behind, so the next build fails again.
#===----------------------------------------------------------------------===#
cmake_minimum_required(VERSION 3.25)  # empty list items count
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Size, budget ("" for none), and the step's words, blanks folded: a fault
# that is expected starts with "!".
set(cases
  "256|256|-- T.COM: 256 bytes (budget 256)"
  "255|256|-- T.COM: 255 bytes (budget 256)"
  "257|256|!T.COM: 257 bytes, 1 above its budget of 256. Make it smaller, or raise the budget in here/CMakeLists.txt."
  "1000|256|!T.COM: 1000 bytes, 744 above its budget of 256."
  "1000||-- T.COM: 1000 bytes")

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 size)
  list(GET case 1 budget)
  list(GET case 2 expected)
  set(com "${WORK}/T.COM")
  file(REMOVE "${com}" "${com}.size")
  string(REPEAT "x" ${size} bytes)
  file(WRITE "${com}" "${bytes}")

  execute_process(
    COMMAND "${CMAKE_COMMAND}" -D "COM=${com}" -D "SIZE_BUDGET=${budget}"
            -D "BUDGET_HOME=here/CMakeLists.txt" -P "${CHECK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  set(text "${output}${error}")
  string(REGEX REPLACE "[ \n]+" " " folded "${text}")
  set(title "${size} bytes, budget '${budget}'")

  if(expected MATCHES "^!(.*)")
    string(FIND "${folded}" "${CMAKE_MATCH_1}" at)
    if(status EQUAL 0 OR at EQUAL -1)
      message(FATAL_ERROR "${title}: the step should fail with \"${CMAKE_MATCH_1}\" "
                          "(status ${status}):\n${text}")
    endif()
    if(EXISTS "${com}" OR EXISTS "${com}.size")
      message(FATAL_ERROR "${title}: the COM file or its stamp is left behind")
    endif()
  else()
    if(NOT status EQUAL 0 OR NOT output STREQUAL "${expected}\n" OR NOT error STREQUAL "")
      message(FATAL_ERROR "${title}: the step should pass and print only "
                          "\"${expected}\" (status ${status}):\n${text}")
    endif()
    file(READ "${com}.size" stamp)
    if(NOT stamp STREQUAL "${size}\n")
      message(FATAL_ERROR "${title}: the stamp holds \"${stamp}\"")
    endif()
  endif()
endforeach()
