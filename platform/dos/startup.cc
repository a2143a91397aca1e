//===-- startup.cc - from the PSP's command tail to main(argc, argv) ------===//
#include <stddef.h>
#include <stdint.h>

// Set by the linker script: the command tail in the PSP (a length byte, the
// text, a CR) and the constructors of static objects.
extern "C" const uint8_t __psp_cmdtail[];
extern "C" void (*const __init_array_start[])();
extern "C" void (*const __init_array_end[])();

int main(int argc, char** argv);

namespace {

// The tail holds at most 127 bytes. Split, it needs one byte more at most
// (a final NUL), and an argument takes at least 2 bytes of the tail ("" or
// one character and a separator), so 64 arguments, the name and a null.
constexpr size_t TAIL_MAX = 127;
constexpr size_t ARGUMENT_MAX = TAIL_MAX / 2 + 1;

char argument_text[TAIL_MAX + 1];
char* arguments[1 + ARGUMENT_MAX + 1];
char program_name[] = "";

bool is_separator(char c) { return c == ' ' || c == '\t'; }

// Blanks and tabs separate arguments; a double quote starts or ends a part
// in which they do not, and is itself dropped ("" is an empty argument).
// Wildcards are passed as they stand.
int split_command_tail() {
  size_t length = __psp_cmdtail[0];
  if (length > TAIL_MAX) length = TAIL_MAX;
  const char* tail = reinterpret_cast<const char*>(__psp_cmdtail + 1);

  int count = 0;
  arguments[count++] = program_name;
  char* out = argument_text;
  size_t i = 0;
  for (;;) {
    while (i < length && is_separator(tail[i])) ++i;
    if (i == length || tail[i] == '\r') break;
    arguments[count++] = out;
    bool quoted = false;
    for (; i < length && tail[i] != '\r'; ++i) {
      if (tail[i] == '"') {
        quoted = !quoted;
      } else if (!quoted && is_separator(tail[i])) {
        break;
      } else {
        *out++ = tail[i];
      }
    }
    *out++ = '\0';
  }
  arguments[count] = nullptr;
  return count;
}

}  // namespace

/// Called by crt0 on the program's own stack with the bss cleared; gives
/// the exit status.
extern "C" int __crt_start() {
  for (auto* constructor = __init_array_start; constructor != __init_array_end;
       ++constructor)
    (*constructor)();
  int argc = split_command_tail();
  return main(argc, arguments);
}
