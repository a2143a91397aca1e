//===-- slash_options.cc - options as DOS writes them ---------------------===//
//
// A slash starts an option anywhere in an argument: the text before an
// argument's first slash is its name, and each slash brings an option
// letter, then text up to the next slash (the value of /S, passed over
// after /I, so that /info is /I). Hence /i/i, prog/i and /S:F000/I. An
// argument with no name and no option (an empty one) is passed over.
// DOS reads its command line so, and so does Windows, whose users bring
// DOS habits and batch files.
//===----------------------------------------------------------------------===//
#include "platform/names.h"
#include "platform/text.h"

namespace platform {
namespace {

// The end of the text from `text` on: its terminator or the next slash.
// A name and each option's value end alike.
const char* piece_end(const char* text) {
  while (*text != '\0' && *text != '/') ++text;
  return text;
}

}  // namespace

ArgumentPiece next_argument(ArgumentReader& reader) {
  for (;;) {
    const char* slash = reader.rest;
    if (*slash == '/') {
      // A letter other than I and S (or a lone slash) ends the reading.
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
    reader.rest = piece_end(argument);
    // An argument that opens with a slash holds options only.
    if (reader.rest != argument)
      return ArgumentPiece{ArgumentKind::name, argument,
                           static_cast<uint32_t>(reader.rest - argument), nullptr, 0};
  }
}

}  // namespace platform
