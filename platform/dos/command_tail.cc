//===-- command_tail.cc - the PSP's command tail split into arguments -----===//
#include "platform/dos/command_tail.h"

namespace platform::dos {
namespace {

bool is_separator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void split_command_tail(const uint8_t* tail, char* program_name, CommandArguments& into) {
  // A length byte above 127 is cut to COMMAND_TAIL_MAX, so the scan stays within PSP:81h to
  // PSP:FFh.
  size_t length = tail[0] < COMMAND_TAIL_MAX ? tail[0] : COMMAND_TAIL_MAX;
  const char* text = reinterpret_cast<const char*>(tail + 1);
  int count = 0;
  into.argv[count++] = program_name;
  char* out = into.text;
  bool inside = false;  // within an argument
  bool quoted = false;
  // For the text `a "b c"`, a blank inside quotes stays in the argument, so the result is argv =
  // {name, "a", "b c"}.
  for (size_t i = 0; i < length && text[i] != '\r'; ++i) {
    char c = text[i];
    if (!quoted && is_separator(c)) {
      if (inside) *out++ = '\0';
      inside = false;
      continue;
    }
    // A quote can open an argument, so `""` starts one that holds no byte, which is an empty
    // argument.
    if (!inside) into.argv[count++] = out;
    inside = true;
    if (c == '"') {
      quoted = !quoted;
    } else {
      *out++ = c;
    }
  }
  // Only the last argument can still be open here, because a separator has ended each earlier one.
  if (inside) *out = '\0';
  into.argv[count] = nullptr;
  into.argc = count;
}

}  // namespace platform::dos
