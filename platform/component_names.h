//===-- component_names.h - names split at the last component's last dot -===//
//
// Linux and Windows split a name alike but for what separates its folders:
// the extension is what follows the last dot of the last component, a dot
// that opens the component (.profile) starts none, and a name that ends in
// the folder separator names a folder, to which nothing is added. Each
// system's names.cc gives its separators.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_COMPONENT_NAMES_H
#define PLATFORM_COMPONENT_NAMES_H

#include <stdint.h>

#include "platform/names.h"
#include "platform/text.h"

namespace platform::component_names {

/// name_extension (names.h) where `is_separator` tells what ends a folder's
/// name and a name ending in `folder_mark` names a folder.
template <bool is_separator(char)>
uint32_t extension_at(const NameText& text, char folder_mark) {
  const char* name = text.text;
  uint32_t length = text.length;
  if (length > 0 && name[length - 1] == folder_mark) return length - 1;
  uint32_t base = length;
  while (base > 0 && !is_separator(name[base - 1])) --base;
  for (uint32_t at = length; at > base + 1;) {
    --at;
    if (name[at] == '.') return at;
  }
  return length;
}

/// extension_of (names.h), from the system's name_extension.
inline const char* extension_of(const char* name) {
  auto length = static_cast<uint32_t>(text_length(name));
  uint32_t at = name_extension(NameText{name, length});
  return at == length ? nullptr : name + at;
}

/// name_base (names.h) where `is_separator` tells what ends a folder's name.
template <bool is_separator(char)>
const char* base_of(const char* name) {
  const char* base = name;
  for (const char* c = name; *c != '\0'; ++c)
    if (is_separator(*c)) base = c + 1;
  return base;
}

}  // namespace platform::component_names

#endif
