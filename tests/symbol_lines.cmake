#===-- symbol_lines.cmake - a program's symbols, one list item a line ------===#
#
# symbol_lines(<program> <proof> <out-var> [nm options...]) runs ${NM} with
# the options over the program and sets <out-var> to its lines (a ";" in a
# line becomes ","). Fails when nm fails, and when no line matches <proof>:
# a stripped program would pass any check for nothing.
#===----------------------------------------------------------------------===#
function(symbol_lines program proof out_var)
  execute_process(COMMAND "${NM}" ${ARGN} "${program}"
                  OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${program}: ${errors}")
  endif()
  if(NOT symbols MATCHES "${proof}")
    get_filename_component(name "${program}" NAME)
    message(FATAL_ERROR "${name}: no symbols to check")
  endif()
  string(REPLACE ";" "," symbols "${symbols}")
  string(REPLACE "\n" ";" lines "${symbols}")
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()
