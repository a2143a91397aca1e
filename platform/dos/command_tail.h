//===-- command_tail.h - the PSP's command tail split into arguments ------===//
#ifndef PLATFORM_DOS_COMMAND_TAIL_H
#define PLATFORM_DOS_COMMAND_TAIL_H

#include <stddef.h>
#include <stdint.h>

namespace platform::dos {

/// Most bytes of text a command tail can hold: PSP:81h to PSP:FFh.
constexpr size_t COMMAND_TAIL_MAX = 127;

/// Most arguments such a tail gives: each takes a byte and a separator,
/// the last one no separator.
constexpr size_t COMMAND_TAIL_ARGUMENTS_MAX = (COMMAND_TAIL_MAX + 1) / 2;

/// The arguments of one command line, in storage of their own. Split, the
/// text grows by one NUL at most (every other NUL takes a separator's
/// place), and quotes only shrink it.
struct CommandArguments {
  char text[COMMAND_TAIL_MAX + 1];
  char* argv[1 + COMMAND_TAIL_ARGUMENTS_MAX + 1];  // name, arguments, null
  int argc;
};

/// Splits `tail` as DOS leaves it at PSP:80h (a length byte, the text, a
/// CR) into `into`, with `program_name` as argv[0]. Blanks and tabs
/// separate arguments; a double quote starts or ends a part in which they
/// do not, and is dropped ("" is an empty argument). Wildcards stay as they
/// are. The text ends at its CR or after the length byte's count (at most
/// COMMAND_TAIL_MAX), whichever comes first.
void split_command_tail(const uint8_t* tail, char* program_name, CommandArguments& into);

}  // namespace platform::dos

#endif
