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
# An instruction line is "address:<TAB>[prefixes ]mnemonic operands"; x87
# mnemonics all begin with f (fld, fstp, fnstsw, fwait...), and wait is
# fwait's alias. The prefix fs is no mnemonic, but fsqrt, fstp... are.
string(REGEX MATCHALL "[0-9a-f]+:\t[^\n]*" found "${listing}")
list(FILTER found INCLUDE REGEX
     ":\t((cs|ds|es|fs|gs|ss|data16|data32|addr16|addr32|lock|rep[a-z]*) )*(f[a-rt-z0-9][a-z0-9]*|fs[a-z0-9]+|wait)( |$)")
if(found)
  list(JOIN found "\n  " shown)
  message(FATAL_ERROR "${ELF} uses the floating-point unit:\n  ${shown}")
endif()
