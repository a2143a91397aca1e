#===-- DosFinishCom.cmake - the last step of a DOS program's build -------===#
#
# cmake -D COM=<file> [-D SIZE_BUDGET=<bytes> [-D BUDGET_HOME=<file>]
#       [-D BUDGET_COMPILER=<text> -D COMPILER=<text>] [-D ENFORCE=ON]]
#       [-D EXE=<file> -D TARVO=<host tarvo>]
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
  # tarvo takes the build's own paths. The COM file is made beside its final
  # place and moved there only once it is checked, so that a failed check
  # leaves no COM file to be copied by mistake.
  set(converted "${COM}.new")
  file(REMOVE "${converted}")
  execute_process(
    COMMAND "${TARVO}" "${EXE}" "${converted}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR NOT error STREQUAL "")
    file(REMOVE "${converted}")
    message(FATAL_ERROR "tarvo failed on ${EXE} (status ${status}):\n"
                        "${output}${error}")
  endif()

  # The header's size, from its paragraph count at offset 8.
  file(READ "${EXE}" paragraphs_hex OFFSET 8 LIMIT 2 HEX)
  string(SUBSTRING "${paragraphs_hex}" 0 2 low)
  string(SUBSTRING "${paragraphs_hex}" 2 2 high)
  math(EXPR image_start "(0x${high} * 256 + 0x${low}) * 16 + 0x100")
  file(READ "${EXE}" expected OFFSET ${image_start} HEX)
  file(READ "${converted}" converted_hex HEX)
  if(NOT converted_hex STREQUAL expected)
    file(REMOVE "${converted}")
    message(FATAL_ERROR "tarvo's ${com_name} differs from the image in ${EXE} "
                        "from offset ${image_start} on")
  endif()
  file(RENAME "${converted}" "${COM}")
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
