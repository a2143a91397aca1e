#===-- shipped_symbols_test.cmake - no test seam in a program users run ---===#
#
# cmake -D NM=<nm> -D PROGRAM=<executable> -P shipped_symbols_test.cmake
#
# Fails when the program defines a symbol of the fake platform or of the
# test support, or any of ours that watches, captures or fails what the
# platform does. The programs link the hosted platform, which has none.
#===----------------------------------------------------------------------===#
execute_process(
  COMMAND "${NM}" --demangle --defined-only "${PROGRAM}"
  OUTPUT_VARIABLE symbols
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${PROGRAM}: ${errors}")
endif()
# A stripped program would pass for nothing: our platform must show.
if(NOT symbols MATCHES "platform::exit_program")
  message(FATAL_ERROR "${PROGRAM}: no symbols of ours to check")
endif()

string(REPLACE ";" "," symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
set(seams "")
foreach(line IN LISTS lines)
  if(line MATCHES "fake_platform|test_support" OR
     (line MATCHES "(platform|viewer|converter)::" AND
      line MATCHES "[Ff]ault|[Cc]apture|[Hh]ook|[Ff]ake|FileRequest|FileOperation"))
    string(APPEND seams "\n  ${line}")
  endif()
endforeach()
if(seams)
  message(FATAL_ERROR "${PROGRAM} carries test seams:${seams}")
endif()
