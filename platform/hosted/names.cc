//===-- names.cc - options and file names as Linux writes them ------------===//
//
// Options in the Linux way: -I, -i or --info; -S hhhh, -Shhhh, -S:hhhh (or
// -s) and --segment=hhhh; "--" ends the options and "-" alone is a name.
// Options are not bundled. The DOS words that cannot be a path keep
// working: /I or /info in any case, and /S or /s followed by text with no
// further slash. Every other argument is a name, a slash in it a folder
// separator: prog/i is a path here.
//===----------------------------------------------------------------------===//
#include "platform/names.h"

#include "platform/component_names.h"
#include "platform/text.h"

namespace platform {
namespace {

bool is_separator(char c) { return c == '/'; }

bool same_ignoring_case(const char* text, const char* word) {
  for (; *word != '\0'; ++text, ++word)
    if (to_lower(*text) != *word) return false;
  return *text == '\0';
}

bool same(const char* text, const char* word) {
  for (; *word != '\0'; ++text, ++word)
    if (*text != *word) return false;
  return *text == '\0';
}

// `text` begins with `prefix`: the text after it, else nullptr.
const char* after_prefix(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (*text != *prefix) return nullptr;
  return text;
}

constexpr ArgumentPiece piece(ArgumentKind kind) {
  return ArgumentPiece{kind, nullptr, 0, nullptr, 0};
}

ArgumentPiece name(const char* text) {
  return ArgumentPiece{ArgumentKind::name, text, static_cast<uint32_t>(text_length(text)), nullptr,
                       0};
}

ArgumentPiece load_segment(const char* value, const char* option, uint32_t option_length) {
  return ArgumentPiece{ArgumentKind::load_segment, value, static_cast<uint32_t>(text_length(value)),
                       option, option_length};
}

// True, with the option in `result`, when the argument is a DOS option that
// no path can be mistaken for.
bool read_dos_option(const char* argument, ArgumentPiece& result) {
  if (same_ignoring_case(argument, "/i") || same_ignoring_case(argument, "/info")) {
    result = piece(ArgumentKind::info);
    return true;
  }
  if (to_upper(argument[1]) != 'S') return false;
  for (const char* c = argument + 2; *c != '\0'; ++c)
    if (*c == '/') return false;
  result = load_segment(argument + 2, argument, 2);
  return true;
}

}  // namespace

ArgumentPiece next_argument(ArgumentReader& reader) {
  for (;;) {
    if (reader.next >= reader.count) return piece(ArgumentKind::end);
    const char* argument = reader.arguments[reader.next++];
    // An empty argument names no file: taken as a name, it would make a
    // hidden ".com" or look for ".exe".
    if (argument[0] == '\0') return piece(ArgumentKind::unknown);
    if (reader.names_only) return name(argument);
    if (argument[0] == '/') {
      ArgumentPiece option;
      if (read_dos_option(argument, option)) return option;
      return name(argument);
    }
    if (argument[0] != '-' || argument[1] == '\0') return name(argument);
    if (same(argument, "--")) {
      reader.names_only = true;
      continue;
    }
    if (same(argument, "-I") || same(argument, "-i") || same(argument, "--info"))
      return piece(ArgumentKind::info);
    if (argument[1] == 'S' || argument[1] == 's') {
      // The value is glued to the option (-S:1000, -S1000) or is the next
      // argument (-S 1000).
      const char* value = argument + 2;
      if (*value == '\0' && reader.next < reader.count) value = reader.arguments[reader.next++];
      return load_segment(value, argument, 2);
    }
    if (const char* value = after_prefix(argument, "--segment=")) {
      return load_segment(value, argument, 9);
    }
    if (same(argument, "--segment")) return load_segment("", argument, 9);
    // -h, --help and --version are answered before the command line is
    // read (standard_options.h); here they are unknown like any other.
    return piece(ArgumentKind::unknown);
  }
}

uint32_t name_extension(const NameText& text) {
  return component_names::extension_at<is_separator>(text, '/');
}

const char* extension_of(const char* name) { return component_names::extension_of(name); }

const char* name_base(const char* name) { return component_names::base_of<is_separator>(name); }

}  // namespace platform
