//===-- startup.cc - the arguments from the wide command line -------------===//
//
// Windows hands a program its command line in UTF-16; the C runtime's char
// arguments would be in the console's code page, which loses every
// character outside it. The program is linked with -municode, so that the
// runtime starts here, and gets its arguments in UTF-8, as the rest of the
// Windows platform takes names.
//===----------------------------------------------------------------------===//
#include <stdlib.h>
#include <wchar.h>

#include "platform/windows/wide.h"

// The program's own main, which the C++ code may not call by that name.
int program_main(int argc, char** argv) __asm__("main");

extern "C" int wmain(int argc, wchar_t** wide_argv) {
  auto** argv = static_cast<char**>(::calloc(static_cast<size_t>(argc) + 1, sizeof(char*)));
  if (argv == nullptr) return 1;
  for (int i = 0; i < argc; ++i) {
    size_t units = ::wcslen(wide_argv[i]);
    size_t size = 4 * units + 1;  // at most 4 bytes a unit, in UTF-8
    argv[i] = static_cast<char*>(::malloc(size));
    if (argv[i] == nullptr) return 1;
    size_t made = platform::windows::to_utf8(wide_argv[i], units, argv[i], size);
    argv[i][made] = '\0';
  }
  return program_main(argc, argv);
}
