#===-- no_fpu_check_test.cmake - the x87 check fails on x87 code only ----===#
#
# cmake -D CXX=<g++> -D OBJDUMP=<objdump> -D CHECK=<DosCheckNoFpu.cmake>
#       -D WORK=<dir> -P no_fpu_check_test.cmake
#
# No compiled program holds x87 code, so the build never shows that the
# check fires. This assembles two small objects for it: one with x87
# instructions among others, which must fail and be listed one line each,
# and one with FS-prefixed code only, which must pass.
#===----------------------------------------------------------------------===#
file(MAKE_DIRECTORY "${WORK}")

# Assembles `source_text` as <stem>.S and runs the check on it.
function(run_check stem out_status out_text)
  file(WRITE "${WORK}/${stem}.S" "${source_text}")
  execute_process(
    COMMAND "${CXX}" -m16 -c "${WORK}/${stem}.S" -o "${WORK}/${stem}.o"
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot assemble ${stem}.S: ${error}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -D "ELF=${WORK}/${stem}.o" -D "OBJDUMP=${OBJDUMP}"
            -P "${CHECK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  set(${out_status} "${status}" PARENT_SCOPE)
  set(${out_text} "${output}${error}" PARENT_SCOPE)
endfunction()

# Every x87 instruction is listed on a line of its own, an FS-prefixed one
# too, and nothing else is: fwait stands right before a plain instruction.
set(source_text "
        .code16gcc
        .text
        fld1
        fstp    %st(0)
        fwait
        movw    %fs:(%bx), %ax
        .byte   0x64
        fsqrt
        ret
")
run_check(x87 status text)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed x87 code:\n${text}")
endif()
foreach(instruction IN ITEMS "fld1" "fstp   %st\\(0\\)" "fwait" "fs fsqrt")
  if(NOT text MATCHES "\n +[0-9a-f]+:\t${instruction}\n")
    message(FATAL_ERROR "${instruction} is not listed on a line of its own:\n${text}")
  endif()
endforeach()
if(text MATCHES "mov|ret")
  message(FATAL_ERROR "an instruction other than x87 is listed:\n${text}")
endif()

# FS and its prefix are not x87.
set(source_text "
        .code16gcc
        .text
        movw    %fs:(%bx), %ax
        fs lodsb
        .byte   0x64
        nop
        ret
")
run_check(plain status text)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the check failed code without x87:\n${text}")
endif()
