#===-- DosCheckNoFpu.cmake - fail when a DOS program holds x87 code ------===#
#
# cmake -D ELF=<linked program> -D OBJDUMP=<objdump> -P DosCheckNoFpu.cmake
#
# The DOS programs must run on machines without a floating-point unit. An
# x87 instruction there hangs or crashes the machine, so one found in the
# disassembly fails the build.
#===----------------------------------------------------------------------===#
execute_process(
  COMMAND "${OBJDUMP}" -d --no-show-raw-insn -M i8086 "${ELF}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump could not disassemble ${ELF}")
endif()
# An instruction line is "address:<TAB>mnemonic operands"; x87 mnemonics
# all begin with f (fld, fstp, fnstsw, fwait...), and wait is fwait's alias.
string(REGEX MATCHALL "[0-9a-f]+:\t(f[a-z0-9]+|wait)[ \n][^\n]*" found "${listing}")
list(FILTER found EXCLUDE REGEX ":\tfs[ \n]")  # a lone FS prefix
if(found)
  list(JOIN found "\n  " shown)
  message(FATAL_ERROR "${ELF} uses the floating-point unit:\n  ${shown}")
endif()
