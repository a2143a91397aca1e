#===-- DosFinishCom.cmake - the last step of a DOS program's build -------===#
#
# cmake -D COM=<file> [-D SIZE_BUDGET=<bytes> [-D BUDGET_HOME=<file>]
#       [-D BUDGET_COMPILER=<text> -D COMPILER=<text>] [-D ENFORCE=ON]]
#       [-D EXE=<file> -D TARVO=<host tarvo> -D WORK_DIR=<dir>]
#       -P DosFinishCom.cmake
#
# With EXE: converts it into COM with the host tarvo and checks that COM
# holds exactly the EXE's image from offset 0100h on, so that a fault in the
# converter fails the build. Then prints COM's size and writes it to
# COM.size, the step's stamp. A size above SIZE_BUDGET is a warning that
# gives the excess, the compiler the budget was measured with
# (BUDGET_COMPILER) and the one at hand (COMPILER), and names BUDGET_HOME,
# where the budget is set: another GCC release may well make other sizes,
# and a user's build goes on. With ENFORCE (the project's own tests) it
# fails the step instead and deletes COM.
#===----------------------------------------------------------------------===#
get_filename_component(com_name "${COM}" NAME)

if(EXE)
  # tarvo takes DOS names: '/' starts an option, so it runs in a directory
  # of its own on plain names.
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  file(COPY_FILE "${EXE}" "${WORK_DIR}/program.exe")
  execute_process(
    COMMAND "${TARVO}" program.exe program.com
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR NOT error STREQUAL "")
    message(FATAL_ERROR "tarvo failed on ${EXE} (status ${status}):\n"
                        "${output}${error}")
  endif()
  # Whatever case the host gives a created DOS name, it is the one new file.
  file(GLOB made RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
  list(FILTER made EXCLUDE REGEX "^program\\.exe$")
  list(LENGTH made made_count)
  if(NOT made_count EQUAL 1)
    message(FATAL_ERROR "tarvo left ${made_count} output files: ${made}")
  endif()

  # The header's size, from its paragraph count at offset 8.
  file(READ "${EXE}" paragraphs_hex OFFSET 8 LIMIT 2 HEX)
  string(SUBSTRING "${paragraphs_hex}" 0 2 low)
  string(SUBSTRING "${paragraphs_hex}" 2 2 high)
  math(EXPR image_start "(0x${high} * 256 + 0x${low}) * 16 + 0x100")
  file(READ "${EXE}" expected OFFSET ${image_start} HEX)
  file(READ "${WORK_DIR}/${made}" converted HEX)
  if(NOT converted STREQUAL expected)
    message(FATAL_ERROR "tarvo's ${com_name} differs from the image in ${EXE} "
                        "from offset ${image_start} on")
  endif()
  file(COPY_FILE "${WORK_DIR}/${made}" "${COM}")
endif()

file(SIZE "${COM}" size)
if(NOT SIZE_BUDGET)
  message(STATUS "${com_name}: ${size} bytes")
elseif(size GREATER SIZE_BUDGET)
  math(EXPR over "${size} - ${SIZE_BUDGET}")
  set(measured "")
  if(BUDGET_COMPILER)
    set(measured " (measured with ${BUDGET_COMPILER}, built with ${COMPILER})")
  endif()
  set(text "${com_name}: ${size} bytes, ${over} above its budget of "
           "${SIZE_BUDGET}${measured}. Make it smaller, or raise the budget "
           "in ${BUDGET_HOME}.")
  if(ENFORCE)
    # No program above its budget is left to be copied by mistake.
    file(REMOVE "${COM}")
    message(FATAL_ERROR ${text})
  endif()
  message(WARNING ${text})
else()
  message(STATUS "${com_name}: ${size} bytes (budget ${SIZE_BUDGET})")
endif()
file(WRITE "${COM}.size" "${size}\n")
