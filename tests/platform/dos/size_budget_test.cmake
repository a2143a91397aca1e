#===-- size_budget_test.cmake - a COM file above its budget warns or fails --===#
#
# cmake -D CHECK=<DosFinishCom.cmake> -D WORK=<dir> -P size_budget_test.cmake
#
# No program of the build is above its budget, so the build never shows what
# the check does then. This runs the build's last step on small COM files:
# at the budget it passes with a plain status line. Above it, a user's build
# warns, giving the excess, the compiler the budget was measured with and
# the one at hand, and goes on with the COM file and the step's stamp; with
# the budgets enforced (scripts/test) it fails and leaves neither behind, so
# the next build fails again.
#===----------------------------------------------------------------------===#
cmake_minimum_required(VERSION 3.25)  # empty list items count
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Size, budget ("" for none), enforced or not, and the step's words, blanks
# folded: a failure that is expected starts with "!", a warning with "?".
set(cases
  "256|256|ON|-- T.COM: 256 bytes (budget 256)"
  "255|256|ON|-- T.COM: 255 bytes (budget 256)"
  "256|256||-- T.COM: 256 bytes (budget 256)"
  "257|256|ON|!T.COM: 257 bytes, 1 above its budget of 256 (measured with GCC 1.0, built with GCC 2.0). Make it smaller, or raise the budget in here/CMakeLists.txt."
  "1000|256|ON|!T.COM: 1000 bytes, 744 above its budget of 256"
  "257|256||?T.COM: 257 bytes, 1 above its budget of 256 (measured with GCC 1.0, built with GCC 2.0). Make it smaller, or raise the budget in here/CMakeLists.txt."
  "257|256|OFF|?T.COM: 257 bytes, 1 above its budget of 256"
  "1000||ON|-- T.COM: 1000 bytes")

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 size)
  list(GET case 1 budget)
  list(GET case 2 enforce)
  list(GET case 3 expected)
  set(com "${WORK}/T.COM")
  file(REMOVE "${com}" "${com}.size")
  string(REPEAT "x" ${size} bytes)
  file(WRITE "${com}" "${bytes}")

  execute_process(
    COMMAND "${CMAKE_COMMAND}" -D "COM=${com}" -D "SIZE_BUDGET=${budget}"
            -D "BUDGET_HOME=here/CMakeLists.txt" -D "BUDGET_COMPILER=GCC 1.0"
            -D "COMPILER=GCC 2.0" -D "ENFORCE=${enforce}" -P "${CHECK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  set(text "${output}${error}")
  string(REGEX REPLACE "[ \n]+" " " folded "${text}")
  set(title "${size} bytes, budget '${budget}', enforced '${enforce}'")

  if(expected MATCHES "^([!?])(.*)")
    set(kind "${CMAKE_MATCH_1}")
    set(words "${CMAKE_MATCH_2}")
    string(FIND "${folded}" "${words}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${title}: the step should say \"${words}\":\n${text}")
    endif()
    if(kind STREQUAL "!")
      if(status EQUAL 0)
        message(FATAL_ERROR "${title}: the step should fail:\n${text}")
      endif()
      if(EXISTS "${com}" OR EXISTS "${com}.size")
        message(FATAL_ERROR "${title}: the COM file or its stamp is left behind")
      endif()
      continue()
    endif()
    if(NOT status EQUAL 0 OR NOT folded MATCHES "^CMake Warning")
      message(FATAL_ERROR "${title}: the step should warn and go on "
                          "(status ${status}):\n${text}")
    endif()
    file(SIZE "${com}" kept)
    if(NOT kept EQUAL size)
      message(FATAL_ERROR "${title}: the COM file is not kept as it was")
    endif()
  elseif(NOT status EQUAL 0 OR NOT output STREQUAL "${expected}\n" OR NOT error STREQUAL "")
    message(FATAL_ERROR "${title}: the step should pass and print only "
                        "\"${expected}\" (status ${status}):\n${text}")
  endif()
  file(READ "${com}.size" stamp)
  if(NOT stamp STREQUAL "${size}\n")
    message(FATAL_ERROR "${title}: the stamp holds \"${stamp}\"")
  endif()
endforeach()
