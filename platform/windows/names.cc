//===-- names.cc - options and file names as Windows writes them ----------===//
//
// Options as on DOS: a slash starts an option anywhere in an argument (/I,
// /info, /S[:]hhhh, prog/i), so C:/dos/prog.exe is no name. Names as on
// Linux apart from the separators: '\' separates folders and a drive's
// colon ends one, the extension follows the last dot of the last
// component, and the spelling is kept.
//===----------------------------------------------------------------------===//
#include "platform/names.h"

#include "platform/text.h"

namespace platform {
namespace {

// The end of the text from `text` on: its terminator or the next slash.
const char* piece_end(const char* text) {
  while (*text != '\0' && *text != '/') ++text;
  return text;
}

bool is_separator(char c) { return c == '\\' || c == ':'; }

}  // namespace

ArgumentPiece next_argument(ArgumentReader& reader) {
  for (;;) {
    const char* slash = reader.rest;
    if (*slash == '/') {
      char letter = to_upper(slash[1]);
      if (letter != 'I' && letter != 'S')
        return ArgumentPiece{ArgumentKind::unknown, nullptr, 0, nullptr, 0};
      const char* value = slash + 2;
      reader.rest = piece_end(value);
      return ArgumentPiece{letter == 'I' ? ArgumentKind::info : ArgumentKind::load_segment, value,
                           static_cast<uint32_t>(reader.rest - value), slash, 2};
    }
    if (reader.next >= reader.count)
      return ArgumentPiece{ArgumentKind::end, nullptr, 0, nullptr, 0};
    const char* argument = reader.arguments[reader.next++];
    // An empty argument names no file.
    if (argument[0] == '\0') return ArgumentPiece{ArgumentKind::unknown, nullptr, 0, nullptr, 0};
    reader.rest = piece_end(argument);
    if (reader.rest != argument)
      return ArgumentPiece{ArgumentKind::name, argument,
                           static_cast<uint32_t>(reader.rest - argument), nullptr, 0};
  }
}

uint32_t name_extension(const NameText& text) {
  const char* name = text.text;
  uint32_t length = text.length;
  // A name that ends in a separator names a folder: nothing is added to it.
  if (length > 0 && name[length - 1] == '\\') return length - 1;
  uint32_t base = length;
  while (base > 0 && !is_separator(name[base - 1])) --base;
  for (uint32_t at = length; at > base + 1;) {
    --at;
    if (name[at] == '.') return at;
  }
  return length;
}

const char* extension_of(const char* name) {
  auto length = static_cast<uint32_t>(text_length(name));
  uint32_t at = name_extension(NameText{name, length});
  return at == length ? nullptr : name + at;
}

const char* name_base(const char* name) {
  const char* base = name;
  for (const char* c = name; *c != '\0'; ++c)
    if (is_separator(*c)) base = c + 1;
  return base;
}

}  // namespace platform
