#===-- DosProgram.cmake - real-mode COM programs made with the host g++ -m16 --===#
#
# add_dos_library(<name> [REPLACES <host library>]
#                 SOURCES <file>... [PLAIN_SOURCES <file>...]
#                 [LIBRARIES <library>...])
#
#   A library of the DOS build alone, compiled once, in the directory that
#   declares it. REPLACES names the host library it stands for in a DOS
#   program (the DOS platform for the hosted one). PLAIN_SOURCES are compiled
#   outside link-time optimisation. LIBRARIES are DOS libraries or host
#   libraries whose code comes along.
#
# add_dos_program(<host program> COM_NAME <NAME.COM> SIZE_BUDGET <bytes>
#                 MEASURED_WITH <compiler>)
#
#   The DOS build of a program defined with add_executable: its sources and
#   those of every library it links, read from the host definitions, except
#   that each host library that a DOS library REPLACES is swapped for it.
#   Each host library is compiled for DOS once, in the directory of the first
#   DOS library or program that needs it. The program is linked as an EXE in the COM memory
#   model (<NAME>.EXE: no relocations, CS 0, IP 0100h, SS 0, SP 0, the image
#   starting with the PSP's 256 bytes); the host tarvo turns that EXE into
#   the COM file, and the build fails unless the COM file holds exactly the
#   EXE's bytes from the header's end + 0100h on. Both land in
#   DOS_PROGRAM_DIR (build/<preset>/dos); the global property
#   DOS_PROGRAM_FILES lists the COM files. The target is dos_<host program>.
#   MEASURED_WITH names the compiler the budget was measured with, as
#   DOS_COMPILER_NAME gives it ("GCC 12.2.0").
#
# add_dos_com(<target> COM_NAME <NAME.COM> SOURCES <file>...
#             [LIBRARIES <library>...] [SIZE_BUDGET <bytes> [MEASURED_WITH <compiler>]]
#             [SHIPPED])
#
#   A program of the DOS build alone, with no Linux counterpart, linked
#   straight to a COM file: in the current binary directory (the DOS
#   suite's tools), or, SHIPPED, beside the other DOS programs in
#   DOS_PROGRAM_DIR, listed in DOS_PROGRAM_FILES and in the size report
#   (SIZE_BUDGET then required).
#
# add_dos_size_report()
#
#   Once, after every add_dos_program: the target dos_size_report prints the
#   size of each program against its budget; a build prints a size only when
#   it remakes the program.
#
# A program supplies int main(int argc, char** argv); argv[0] is "". It
# links the DOS platform (platform/dos) for crt0 and the runtime. Include
# paths start at the project's top directory ("platform/console.h").
#
# Every program is checked for x87 instructions, and its size against
# SIZE_BUDGET: x87 code fails the build. DOS users count bytes, so each
# program has a budget of its own, set where the program is defined: raise
# it on purpose when a change needs the room, lower it when one saves some.
# The budgets equal the sizes that one GCC release makes, and another
# release may well make a few bytes more: a program above its budget is a
# warning that gives the excess, and fails the build only with
# DOSTOOLS_ENFORCE_SIZE_BUDGETS on, as scripts/test (and so CI) sets it.
#
# The DOS compile uses only the flags below, never CMAKE_CXX_FLAGS, so it is
# the same under every preset (a sanitizer has no place in a DOS program).
#
# With DOS_PROGRAMS set to OFF before this file is included, every add_dos_*
# call does nothing: a build for another purpose (the fuzz build, with
# clang) makes no DOS programs.
#===----------------------------------------------------------------------===#
include_guard(GLOBAL)

if(DEFINED DOS_PROGRAMS AND NOT DOS_PROGRAMS)
  foreach(name IN ITEMS add_dos_library add_dos_program add_dos_com
                        add_dos_size_report)
    cmake_language(EVAL CODE "function(${name})\nendfunction()")
  endforeach()
  return()
endif()

set(DOS_CXX "${CMAKE_CXX_COMPILER}" CACHE FILEPATH
    "GNU g++ with -m16 support, for the DOS programs")
option(DOSTOOLS_ENFORCE_SIZE_BUDGETS
       "A DOS program above its size budget fails the build, rather than warns" OFF)
# The compiler as a budget's MEASURED_WITH names it.
execute_process(COMMAND "${DOS_CXX}" -dumpfullversion
                OUTPUT_VARIABLE DOS_COMPILER_VERSION
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "DOS build: ${DOS_CXX} -dumpfullversion failed")
endif()
set(DOS_COMPILER_NAME "GCC ${DOS_COMPILER_VERSION}")
find_program(DOS_OBJCOPY NAMES objcopy REQUIRED)
find_program(DOS_OBJDUMP NAMES objdump REQUIRED)

set(DOS_TOOLCHAIN_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(DOS_LINKER_SCRIPT_DIR "${PROJECT_SOURCE_DIR}/platform/dos")
set(DOS_PROGRAM_DIR "${PROJECT_BINARY_DIR}/dos")

# -march=i386: the default target would use cmov, which DOSBox lacks.
# -mno-80387: no x87 code; a float fails to link instead.
# -fno-pic: Debian's default PIE code needs a GOT.
# -fno-threadsafe-statics, -fno-exceptions, -fno-rtti: no C++ runtime here.
# -mregparm=3 binds every object and every asm routine called from C (crt0
# calls __crt_start with no arguments).
set(DOS_CODE_FLAGS
  -m16 -march=i386 -mno-80387
  -Oz -mregparm=3 -mpreferred-stack-boundary=2
  # With seven registers, values hoisted out of loops end up on the stack:
  # without these the programs are about 3% smaller.
  -fno-move-loop-invariants -fno-tree-loop-im -fno-gcse
  # -Oz alone keeps EBP as a frame pointer here.
  -fomit-frame-pointer
  # Arrays of 32 bytes or more would be aligned to 32, and the sections
  # holding them with them: up to 31 bytes of padding each, for nothing.
  -malign-data=abi
  -ffreestanding -fno-pic -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics
  -fno-stack-protector -fno-ident
  -ffunction-sections -fdata-sections -flto)
# DOSTOOLS_DOS picks the DOS row of platform/limits.h.
set(DOS_CXX_FLAGS -std=c++20 ${DOS_CODE_FLAGS} -D${DOSTOOLS_VERSION_DEFINITION} -DDOSTOOLS_DOS
  -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wundef -Werror)
set(DOS_LINK_FLAGS ${DOS_CODE_FLAGS}
  -nostdlib -static -no-pie
  -Wl,--gc-sections -Wl,--build-id=none -Wl,-z,noexecstack
  -Wl,--no-warn-rwx-segments -Wl,--orphan-handling=error
  -Wl,-L,${DOS_LINKER_SCRIPT_DIR})

# Compiles each of SOURCES (relative to `base_dir`) into `object_dir`, with
# FLAGS; appends the objects to out_var.
function(_dos_compile base_dir object_dir out_var)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "SOURCES;FLAGS")
  set(objects ${${out_var}})
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${base_dir}")
    file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${source}")
    if(shown MATCHES "^\\.\\./")
      message(FATAL_ERROR "a DOS source outside the project: ${source}")
    endif()
    set(object "${object_dir}/${shown}.o")
    list(APPEND objects "${object}")
    get_filename_component(directory "${object}" DIRECTORY)
    file(MAKE_DIRECTORY "${directory}")
    add_custom_command(
      OUTPUT "${object}"
      COMMAND "${DOS_CXX}" ${ARG_FLAGS} -I "${PROJECT_SOURCE_DIR}"
              -MD -MF "${object}.d" -c "${source}" -o "${object}"
      DEPENDS "${source}"
      DEPFILE "${object}.d"
      COMMENT "DOS: compiling ${shown}"
      VERBATIM)
  endforeach()
  set(${out_var} "${objects}" PARENT_SCOPE)
endfunction()

# Declares the DOS library `name`: its objects, built by the target
# `target`, and the libraries it needs (names, resolved when a program links
# it).
function(_dos_declare_library name target base_dir)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "SOURCES;PLAIN_SOURCES;LIBRARIES")
  set(object_dir "${CMAKE_CURRENT_BINARY_DIR}/dos_objects/${target}")
  set(objects "")
  _dos_compile("${base_dir}" "${object_dir}" objects
    SOURCES ${ARG_SOURCES} FLAGS ${DOS_CXX_FLAGS})
  _dos_compile("${base_dir}" "${object_dir}" objects
    SOURCES ${ARG_PLAIN_SOURCES} FLAGS ${DOS_CXX_FLAGS} -fno-lto)
  if(objects)
    add_custom_target(${target} DEPENDS ${objects})
  else()
    set(target "")  # an interface library: only what it links
  endif()
  set_property(GLOBAL PROPERTY DOS_LIBRARY_${name}_TARGET "${target}")
  set_property(GLOBAL PROPERTY DOS_LIBRARY_${name}_OBJECTS "${objects}")
  set_property(GLOBAL PROPERTY DOS_LIBRARY_${name}_LIBRARIES "${ARG_LIBRARIES}")
endfunction()

function(add_dos_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "REPLACES"
                        "SOURCES;PLAIN_SOURCES;LIBRARIES")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "add_dos_library(${name}): no SOURCES")
  endif()
  _dos_declare_library(${name} ${name} "${CMAKE_CURRENT_SOURCE_DIR}"
    SOURCES ${ARG_SOURCES} PLAIN_SOURCES ${ARG_PLAIN_SOURCES}
    LIBRARIES ${ARG_LIBRARIES})
  if(ARG_REPLACES)
    set_property(GLOBAL PROPERTY DOS_REPLACEMENT_${ARG_REPLACES} ${name})
  endif()
  # The host libraries it needs are compiled for DOS beside it.
  foreach(library IN LISTS ARG_LIBRARIES)
    _dos_library_for(${library} library)
  endforeach()
endfunction()

# The names in a link item of a host target: "$<LINK_ONLY:x>" and
# "$<TARGET_OBJECTS:x>" (an object library's code on the link line) both
# stand for x.
function(_dos_link_names items out_var)
  set(names "")
  foreach(item IN LISTS items)
    string(REGEX REPLACE "^\\$<(LINK_ONLY|TARGET_OBJECTS):(.*)>$" "\\2" item "${item}")
    list(APPEND names "${item}")
  endforeach()
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# The DOS library that stands for `name`, declared here from the host
# library's definition if it has none yet.
function(_dos_library_for name out_var)
  get_property(replacement GLOBAL PROPERTY DOS_REPLACEMENT_${name})
  if(replacement)
    set(name ${replacement})
  endif()
  get_property(declared GLOBAL PROPERTY DOS_LIBRARY_${name}_TARGET SET)
  if(NOT declared)
    if(NOT TARGET ${name})
      message(FATAL_ERROR "DOS build: no library ${name}")
    endif()
    get_target_property(imported ${name} IMPORTED)
    get_target_property(type ${name} TYPE)
    if(imported OR NOT type MATCHES "^(STATIC|OBJECT|INTERFACE)_LIBRARY$")
      message(FATAL_ERROR "DOS build: ${name} is none of the project's own "
                          "static, object or interface libraries")
    endif()
    set(sources "")
    set(libraries "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(own ${name} SOURCES)
      foreach(source IN LISTS own)
        if(source MATCHES "^\\$<TARGET_OBJECTS:(.*)>$")
          list(APPEND libraries "${CMAKE_MATCH_1}")
        elseif(source MATCHES "\\.(cc|cpp|S)$")  # no headers
          list(APPEND sources "${source}")
        endif()
      endforeach()
      get_target_property(links ${name} LINK_LIBRARIES)
      if(links)
        list(APPEND libraries ${links})
      endif()
    endif()
    get_target_property(links ${name} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND libraries ${links})
    endif()
    _dos_link_names("${libraries}" libraries)
    list(REMOVE_DUPLICATES libraries)
    get_target_property(base_dir ${name} SOURCE_DIR)
    _dos_declare_library(${name} dos_${name} "${base_dir}"
      SOURCES ${sources} LIBRARIES ${libraries})
  endif()
  set(${out_var} ${name} PARENT_SCOPE)
endfunction()

# The objects and targets of `libraries` and of every library they need.
function(_dos_gather libraries objects_var targets_var)
  set(objects "")
  set(targets "")
  set(seen "")
  set(pending ${libraries})
  while(pending)
    list(POP_FRONT pending current)
    _dos_library_for(${current} current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_property(target GLOBAL PROPERTY DOS_LIBRARY_${current}_TARGET)
    get_property(own GLOBAL PROPERTY DOS_LIBRARY_${current}_OBJECTS)
    get_property(needed GLOBAL PROPERTY DOS_LIBRARY_${current}_LIBRARIES)
    list(APPEND targets ${target})
    list(APPEND objects ${own})
    list(APPEND pending ${needed})
  endwhile()
  set(${objects_var} "${objects}" PARENT_SCOPE)
  set(${targets_var} "${targets}" PARENT_SCOPE)
endfunction()

# Links `target`'s objects, with those of LIBRARIES, into out_dir/COM_NAME
# (VIA_TARVO: into an EXE that the host tarvo converts), and checks it.
function(_dos_link target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "VIA_TARVO"
    "COM_NAME;SIZE_BUDGET;MEASURED_WITH;OUT_DIR;BASE_DIR" "SOURCES;LIBRARIES")
  get_filename_component(stem "${ARG_COM_NAME}" NAME_WE)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/dos_objects/${target}")
  set(objects "")
  _dos_compile("${ARG_BASE_DIR}" "${base}" objects
    SOURCES ${ARG_SOURCES} FLAGS ${DOS_CXX_FLAGS})
  _dos_gather("${ARG_LIBRARIES}" library_objects library_targets)
  list(APPEND objects ${library_objects})

  set(elf "${base}.elf")
  set(com "${ARG_OUT_DIR}/${ARG_COM_NAME}")
  if(ARG_VIA_TARVO)
    set(script "${DOS_LINKER_SCRIPT_DIR}/exe.ld")
    set(binary "${ARG_OUT_DIR}/${stem}.EXE")
  else()
    set(script "${DOS_LINKER_SCRIPT_DIR}/com.ld")
    set(binary "${com}")
  endif()

  add_custom_command(
    OUTPUT "${elf}" "${binary}"
    COMMAND "${DOS_CXX}" ${DOS_LINK_FLAGS} -T "${script}"
            -Wl,-Map,${base}.map -o "${elf}" ${objects}
    COMMAND "${DOS_OBJCOPY}" -O binary "${elf}" "${binary}"
    COMMAND "${CMAKE_COMMAND}" -D "ELF=${elf}" -D "OBJDUMP=${DOS_OBJDUMP}"
            -P "${DOS_TOOLCHAIN_DIR}/DosCheckNoFpu.cmake"
    DEPENDS ${objects} "${script}" "${DOS_LINKER_SCRIPT_DIR}/program.ld"
            "${DOS_TOOLCHAIN_DIR}/DosCheckNoFpu.cmake"
    COMMENT "DOS: linking ${stem}"
    VERBATIM)

  # Where the budget is set, for the message when a program outgrows it.
  file(RELATIVE_PATH budget_home "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_LIST_FILE}")
  set(finish_depends "${binary}" "${DOS_TOOLCHAIN_DIR}/DosFinishCom.cmake")
  set(finish_args -D "COM=${com}" -D "SIZE_BUDGET=${ARG_SIZE_BUDGET}"
                  -D "BUDGET_HOME=${budget_home}"
                  -D "BUDGET_COMPILER=${ARG_MEASURED_WITH}"
                  -D "COMPILER=${DOS_COMPILER_NAME}"
                  -D "ENFORCE=${DOSTOOLS_ENFORCE_SIZE_BUDGETS}")
  set(byproducts "")
  if(ARG_VIA_TARVO)
    set(byproducts "${com}")
    list(APPEND finish_depends tarvo)
    list(APPEND finish_args -D "EXE=${binary}" -D "TARVO=$<TARGET_FILE:tarvo>")
  endif()
  add_custom_command(
    OUTPUT "${com}.size"
    BYPRODUCTS ${byproducts}
    COMMAND "${CMAKE_COMMAND}" ${finish_args}
            -P "${DOS_TOOLCHAIN_DIR}/DosFinishCom.cmake"
    DEPENDS ${finish_depends}
    COMMENT "DOS: ${ARG_COM_NAME}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${com}.size")
  if(library_targets)
    add_dependencies(${target} ${library_targets})
  endif()
endfunction()

function(add_dos_program program)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "COM_NAME;SIZE_BUDGET;MEASURED_WITH" "")
  if(NOT ARG_COM_NAME OR NOT ARG_SIZE_BUDGET OR NOT ARG_MEASURED_WITH)
    message(FATAL_ERROR "add_dos_program(${program}): needs COM_NAME, SIZE_BUDGET "
                        "and MEASURED_WITH")
  endif()
  get_target_property(type ${program} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    message(FATAL_ERROR "add_dos_program(${program}): no such host program")
  endif()
  get_target_property(sources ${program} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cc|cpp|S)$")
  get_target_property(libraries ${program} LINK_LIBRARIES)
  _dos_link_names("${libraries}" libraries)
  get_target_property(base_dir ${program} SOURCE_DIR)
  file(MAKE_DIRECTORY "${DOS_PROGRAM_DIR}")
  _dos_link(dos_${program} VIA_TARVO
    COM_NAME ${ARG_COM_NAME} SIZE_BUDGET ${ARG_SIZE_BUDGET}
    MEASURED_WITH "${ARG_MEASURED_WITH}"
    OUT_DIR "${DOS_PROGRAM_DIR}" BASE_DIR "${base_dir}"
    SOURCES ${sources} LIBRARIES ${libraries})
  set_property(GLOBAL APPEND PROPERTY DOS_PROGRAM_FILES
               "${DOS_PROGRAM_DIR}/${ARG_COM_NAME}")
  set_property(GLOBAL APPEND PROPERTY DOS_PROGRAM_BUDGETS ${ARG_SIZE_BUDGET})
  set_property(GLOBAL APPEND PROPERTY DOS_PROGRAM_TARGETS dos_${program})
endfunction()

function(add_dos_com target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "SHIPPED" "COM_NAME;SIZE_BUDGET;MEASURED_WITH"
                        "SOURCES;LIBRARIES")
  if(NOT ARG_COM_NAME OR NOT ARG_SOURCES)
    message(FATAL_ERROR "add_dos_com(${target}): needs COM_NAME and SOURCES")
  endif()
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}")
  if(ARG_SHIPPED)
    if(NOT ARG_SIZE_BUDGET)
      message(FATAL_ERROR "add_dos_com(${target}): a shipped program needs a SIZE_BUDGET")
    endif()
    set(out_dir "${DOS_PROGRAM_DIR}")
    file(MAKE_DIRECTORY "${out_dir}")
    set_property(GLOBAL APPEND PROPERTY DOS_PROGRAM_FILES "${out_dir}/${ARG_COM_NAME}")
    set_property(GLOBAL APPEND PROPERTY DOS_PROGRAM_BUDGETS ${ARG_SIZE_BUDGET})
    set_property(GLOBAL APPEND PROPERTY DOS_PROGRAM_TARGETS ${target})
  endif()
  _dos_link(${target}
    COM_NAME ${ARG_COM_NAME} SIZE_BUDGET "${ARG_SIZE_BUDGET}"
    MEASURED_WITH "${ARG_MEASURED_WITH}"
    OUT_DIR "${out_dir}" BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}"
    SOURCES ${ARG_SOURCES} LIBRARIES ${ARG_LIBRARIES})
endfunction()

function(add_dos_size_report)
  get_property(files GLOBAL PROPERTY DOS_PROGRAM_FILES)
  get_property(budgets GLOBAL PROPERTY DOS_PROGRAM_BUDGETS)
  get_property(targets GLOBAL PROPERTY DOS_PROGRAM_TARGETS)
  add_custom_target(dos_size_report
    COMMAND ${CMAKE_COMMAND} "-DFILES=${files}" "-DBUDGETS=${budgets}"
            "-DCOMPILER=${DOS_COMPILER_NAME}"
            -P ${DOS_TOOLCHAIN_DIR}/DosSizeReport.cmake
    DEPENDS ${targets}
    VERBATIM)
endfunction()
